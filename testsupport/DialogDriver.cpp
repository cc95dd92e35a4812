// SPDX-License-Identifier: MIT

#include "testsupport/DialogDriver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>

TDialogDriver::TDialogDriver(TAction action, QString objectName)
    : action_(std::move(action)), objectName_(std::move(objectName)) {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
}

TDialogDriver::~TDialogDriver() = default;

QFileDialog* TDialogDriver::VisibleFileDialog() {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

QDialog* TDialogDriver::VisibleDialog() {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

void TDialogDriver::Poll() {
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
    timer_.stop();
    acted_ = true;
    action_(*found);
}

void TDialogDriver::AcceptNames(QFileDialog& dialog, const QStringList& paths) {
    // Typed into the name box rather than through selectFile, which leaves
    // the box alone while it has the focus: whether it has depends on when
    // the window got activated, and an empty box would not confirm.
    dialog.setDirectory(QFileInfo(paths.front()).absolutePath());
    QStringList names;
    for (const QString& path : paths) {
        names << QFileInfo(path).fileName();
    }
    const QString typed =
        names.size() == 1
            ? names.front()
            : QLatin1Char('"') + names.join(QStringLiteral("\" \"")) + QLatin1Char('"');
    // A selection left in the file list (the initial name's) would count
    // alongside the typed names.
    dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"))
        ->selectionModel()
        ->clearSelection();
    dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
    static_cast<QDialog&>(dialog).accept(); // virtual: runs the file dialog's own checks
}

TDialogDriver* AcceptNext(QObject* owner, const QStringList& paths) {
    auto* driver = new TDialogDriver([paths](QDialog& dialog) {
        TDialogDriver::AcceptNames(static_cast<QFileDialog&>(dialog), paths);
    });
    driver->setParent(owner);
    return driver;
}

TDialogDriver* RejectNext(QObject* owner) {
    auto* driver = new TDialogDriver([](QDialog& dialog) { dialog.reject(); });
    driver->setParent(owner);
    return driver;
}
