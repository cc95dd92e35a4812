/*
 * Plays the user for a dialog that blocks the test. A timer polls until a matching dialog is
 * visible and then runs the test's action on it, once; this works during a modal call because the
 * dialog's own event loop delivers the timer. AcceptNext and RejectNext build drivers with a ready
 * action and give them to an owner.
 */
#include "DialogDriver.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

TDialogDriver::TDialogDriver(TAction action, QString objectName)
    : action_(std::move(action)), objectName_(std::move(objectName))
{
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
}

TDialogDriver::~TDialogDriver() = default;

QFileDialog* TDialogDriver::VisibleFileDialog()
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

void TDialogDriver::Poll()
{
    QDialog* found = nullptr;
    if (objectName_.isEmpty()) {
        found = VisibleFileDialog();
    } else {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog != nullptr && dialog->isVisible() && dialog->objectName() == objectName_) {
                found = dialog;
            }
        }
    }
    if (found == nullptr) {
        return;
    }
    // Stopped before the action, which may itself run an event loop; another tick there would act
    // a second time.
    timer_.stop();
    acted_ = true;
    action_(*found);
}

void TDialogDriver::AcceptNames(QFileDialog& dialog, const QStringList& paths)
{
    if (paths.size() == 1) {
        dialog.selectFile(paths.front());
    } else {
        // Several names are typed as one line, "a.txt" "b.txt", without folders, so they must all
        // lie in the folder of the first.
        dialog.setDirectory(QFileInfo(paths.front()).absolutePath());
        QStringList quoted;
        for (const QString& path : paths) {
            quoted << QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"');
        }
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(quoted.join(u' '));
    }
    // QFileDialog makes accept protected; it is public in QDialog.
    static_cast<QDialog&>(dialog).accept(); // virtual: runs the file dialog's own checks
}

TDialogDriver* AcceptNext(QObject* owner, const QStringList& paths)
{
    // The paths are captured by value, because the action runs after this function has returned.
    auto* driver = new TDialogDriver([paths](QDialog& dialog) {
        TDialogDriver::AcceptNames(static_cast<QFileDialog&>(dialog), paths);
    });
    driver->setParent(owner);
    return driver;
}

TDialogDriver* RejectNext(QObject* owner)
{
    auto* driver = new TDialogDriver([](QDialog& dialog) { dialog.reject(); });
    driver->setParent(owner);
    return driver;
}
