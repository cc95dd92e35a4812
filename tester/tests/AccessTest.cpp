// SPDX-License-Identifier: MIT
//
// The tester and the dialog library as a person meets them: modal windows in
// front of a dialog that stays on top, the keyboard and screen readers, every
// typed name returned, an integrated dialog in a small window, non-modal
// dialogs side by side, and a window that fits a small (or scaled) screen.

#include "Panel.h"
#include "TesterFixtures.h"
#include "dialogs/QuilletDialogsDefs.h"
#include "qtplatform/WindowStacking.h"
#include "testsupport/DialogDriver.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

namespace {

// Each modal window that comes up: what it was and whether it stays on
// top; then it is closed. A poll of the modal loop's own event loop, so
// nothing depends on how soon the window appears.
class TModalWatcher final : public QObject {
public:
    struct TSeen {
        QString Name;     // object name, or class name when it has none
        bool StaysOnTop;  // the window manager's hint
        bool AboveOthers; // another stay-on-top window was shown meanwhile
    };

    TModalWatcher() {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal == last_) {
                return;
            }
            last_ = modal;
            if (qobject_cast<QMessageBox*>(modal) != nullptr) {
                return; // a TBoxCloser's
            }
            const QString name = modal->objectName().isEmpty()
                                     ? QString::fromLatin1(modal->metaObject()->className())
                                     : modal->objectName();
            Seen.push_back({name, modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                            StayOnTopWindowShown(modal)});
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->done(QDialog::Rejected);
            }
        });
        timer_.start();
    }

    const TSeen* Find(const QString& name) const {
        for (const TSeen& seen : Seen) {
            if (seen.Name == name) {
                return &seen;
            }
        }
        return nullptr;
    }

    QList<TSeen> Seen;

private:
    QTimer timer_;
    QWidget* last_ = nullptr;
};

QString withoutMnemonic(QString text) {
    return text.remove(u'&');
}

QChar mnemonicOf(const QString& text) {
    const qsizetype at = text.indexOf(u'&');
    return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toUpper() : QChar();
}

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face == nullptr ? QString() : face->text(QAccessible::Name);
}

} // namespace

class TTesterAccessTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        form_ = std::make_unique<TFormQDD>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    void cleanup() {
        while (QFileDialog* dialog = TDialogDriver::VisibleFileDialog()) {
            dialog->reject();
        }
        form_.reset();
    }

    void modalWindowsStayAboveStayOnTopDialog_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("keepBoxes"); // the modal call keeps ofNotModal and ofStayOnTop
        QTest::addColumn<QString>("editMaxFiles");
        QTest::addColumn<QString>("modal");
        QTest::newRow("Settings()") << "Button12" << true << "100"
                                    << "QuilletDialogsSettings";
        QTest::newRow("Settings") << "Button11" << true << "100"
                                  << "QuilletDialogsSettings";
        QTest::newRow("OpenDialog()") << "Button1" << false << "100"
                                      << "QFileDialog";
        QTest::newRow("SaveDialog()") << "Button7" << false << "100"
                                      << "QFileDialog";
        QTest::newRow("qldtOpenDialog") << "Button3" << false << "100"
                                        << "QFileDialog";
        QTest::newRow("error box") << "Button1" << true << "many"
                                   << "ExceptionBox";
    }

    // "ofNotModal" and "ofStayOnTop" open a dialog that stays on top; a
    // modal window opened meanwhile must stay on top too, or it would open
    // behind that dialog and leave it blocked, looking frozen.
    void modalWindowsStayAboveStayOnTopDialog() {
        QFETCH(QString, button);
        QFETCH(bool, keepBoxes);
        QFETCH(QString, editMaxFiles);
        QFETCH(QString, modal);
        TChoiceFolder folder;
        TFormQDD& form = *form_;
        TBoxCloser boxes; // the window procedure's boxes of the posted messages
        form.Edit1->setText(folder.Path(QStringLiteral("a.txt")));
        form.CheckBoxOfNotModal->setChecked(true);
        form.CheckBoxOfStayOnTop->setChecked(true);
        form.Button1->click();
        QFileDialog* onTop = TDialogDriver::VisibleFileDialog();
        QVERIFY(onTop != nullptr);
        QVERIFY(onTop->isWindow());
        QVERIFY(onTop->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QTRY_VERIFY(boxes.Texts.contains(QStringLiteral("QDM_WINDOW_HANDLE")));

        form.CheckBoxOfNotModal->setChecked(keepBoxes);
        form.CheckBoxOfStayOnTop->setChecked(keepBoxes);
        form.Edit2->setText(editMaxFiles);
        if (modal == QStringLiteral("ExceptionBox")) {
            const qsizetype before = boxes.Texts.size();
            form.findChild<QPushButton*>(button)->click(); // returns once it is closed
            QCOMPARE(boxes.Texts.size(), before + 1);
            QCOMPARE(boxes.Texts.back(), QStringLiteral("'many' is not a valid integer value"));
            QVERIFY(boxes.StaysOnTop.back());
        } else {
            TModalWatcher watcher;
            form.findChild<QPushButton*>(button)->click(); // returns once it is closed
            const TModalWatcher::TSeen* seen = watcher.Find(modal);
            QVERIFY2(seen != nullptr,
                     qPrintable(modal + u' ' +
                                (watcher.Seen.isEmpty() ? QString() : watcher.Seen.front().Name)));
            QVERIFY(seen->AboveOthers);
            QVERIFY(seen->StaysOnTop);
        }
        onTop->reject();
        QTRY_VERIFY(boxes.Texts.contains(QStringLiteral("QDM_FREEMEM")));

        // With no such dialog shown, a modal window is an ordinary one.
        form.CheckBoxOfNotModal->setChecked(false);
        form.CheckBoxOfStayOnTop->setChecked(false);
        form.Edit2->setText(QStringLiteral("100"));
        QTRY_VERIFY(!StayOnTopWindowShown());
        TModalWatcher watcher;
        form.Button12->click();
        const TModalWatcher::TSeen* settings =
            watcher.Find(QStringLiteral("QuilletDialogsSettings"));
        QVERIFY(settings != nullptr);
        QVERIFY(!settings->StaysOnTop);
    }

    // The memo only shows results: Tab and Shift+Tab both leave it, and it
    // keeps its text.
    void tabLeavesTheMemo() {
        TFormQDD& form = *form_;
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        for (const Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
            form.Memo1->setFocus();
            QTRY_VERIFY(form.Memo1->hasFocus());
            QTest::keyClick(form.Memo1, Qt::Key_Tab, modifiers);
            QVERIFY(!form.Memo1->hasFocus());
            QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("Redy."));
        }
    }

    // Every control a person can reach has a name a screen reader says, Tab
    // reaches every button and box, and the Alt keys are unique.
    void keyboardAndScreenReaders() {
        TFormQDD& form = *form_;
        QList<QWidget*> controls;
        for (QWidget* widget : form.findChildren<QWidget*>()) {
            if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                qobject_cast<QPlainTextEdit*>(widget)) {
                controls << widget;
                QVERIFY2(!accessibleName(widget).trimmed().isEmpty(),
                         qPrintable(widget->objectName()));
            }
        }
        QCOMPARE(accessibleName(form.Edit2), QStringLiteral("Max. files:"));
        QCOMPARE(accessibleName(form.Edit4), QStringLiteral("Filter Index:"));
        QCOMPARE(accessibleName(form.Edit3), QStringLiteral("Filters:"));
        QCOMPARE(accessibleName(form.Button3), QStringLiteral("qldtOpenDialog"));

        QSet<QChar> keys;
        for (QWidget* widget : form.findChildren<QWidget*>()) {
            QString text;
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                text = button->text();
            } else if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy()) {
                text = label->text();
            } else {
                continue;
            }
            const QChar key = mnemonicOf(text);
            QVERIFY2(!key.isNull(), qPrintable(withoutMnemonic(text)));
            QVERIFY2(!keys.contains(key), qPrintable(text));
            keys.insert(key);
        }

        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Edit3->setFocus();
        QTRY_VERIFY(form.Edit3->hasFocus());
        QSet<QWidget*> reached;
        for (int press = 0; press < 2 * controls.size(); ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.insert(QApplication::focusWidget());
        }
        for (QWidget* control : controls) {
            QVERIFY2(reached.contains(control), qPrintable(control->objectName()));
        }

        // Alt and a label's key go to the box it names; Enter presses the
        // focused button.
        QTest::keyClick(&form, Qt::Key_M, Qt::AltModifier);
        QVERIFY(form.Edit2->hasFocus());
        TBoxCloser boxes;
        form.Button12->setFocus();
        QTRY_VERIFY(form.Button12->hasFocus());
        TModalWatcher watcher;
        QTest::keyClick(form.Button12, Qt::Key_Return);
        QVERIFY(watcher.Find(QStringLiteral("QuilletDialogsSettings")) != nullptr);
    }

    // The library's settings window: an Alt key on every control, the list
    // named by its label.
    void settingsWindowKeys() {
        QStringList missing;
        QString listName;
        TDialogDriver driver(
            [&](QDialog& window) {
                QSet<QChar> keys;
                for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
                    // OK and Cancel are Enter and Escape; their captions are
                    // the platform theme's.
                    if (qobject_cast<QDialogButtonBox*>(button->parentWidget()) != nullptr) {
                        continue;
                    }
                    const QChar key = mnemonicOf(button->text());
                    if (key.isNull() || keys.contains(key)) {
                        missing << button->text();
                    }
                    keys.insert(key);
                }
                listName = accessibleName(window.findChild<QWidget*>(QStringLiteral("ListPlaces")));
                window.reject();
            },
            QStringLiteral("QuilletDialogsSettings"));
        form_->Button12->click();
        QVERIFY(driver.Acted());
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'|')));
        QCOMPARE(listName, QStringLiteral("Places bar"));
    }

    // Several names typed into the name box come back, each one, whether
    // the chosen filter shows it or not.
    void everyTypedNameReturned_data() {
        QTest::addColumn<QString>("filterIndex");
        QTest::addColumn<bool>("selectFirst");
        QTest::newRow("audio filter") << "2" << false;
        QTest::newRow("all files, one selected") << "3" << true;
    }

    void everyTypedNameReturned() {
        QFETCH(QString, filterIndex);
        QFETCH(bool, selectFirst);
        TChoiceFolder folder;
        QFile spaced(folder.Path(QStringLiteral("space name.txt")));
        QVERIFY(spaced.open(QIODevice::WriteOnly));
        spaced.close();
        TFormQDD& form = *form_;
        form.Edit1->setText(folder.Path(QStringLiteral("a.txt")));
        form.Edit4->setText(filterIndex);
        form.CheckBox1->setChecked(true);
        TDialogDriver driver([&](QDialog& dialog) {
            // The folder shown, then the names typed over the initial one.
            auto& files = static_cast<QFileDialog&>(dialog);
            auto* list = files.findChild<QAbstractItemView*>(QStringLiteral("listView"));
            QTRY_VERIFY(list->model()->rowCount(list->rootIndex()) > 0);
            if (selectFirst) {
                files.selectFile(QStringLiteral("a.txt"));
            }
            files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("\"a.txt\" \"b.txt\" \"space name.txt\""));
            dialog.accept();
        });
        form.Button1->click();
        QVERIFY(driver.Acted());
        QCOMPARE(memoLines(form), (QStringList{folder.Path(QStringLiteral("a.txt")),
                                               folder.Path(QStringLiteral("b.txt")),
                                               folder.Path(QStringLiteral("space name.txt"))}));
    }

    // An integrated dialog in the window at its smallest: the panel clips
    // the dialog, whose file list keeps its room, and the panel's caption
    // does not show through it.
    void integratedDialogClippedAtMinimumSize() {
        TChoiceFolder folder;
        TFormQDD& form = *form_;
        TBoxCloser boxes;
        form.Edit1->setText(folder.Path(QStringLiteral("a.txt")));
        form.CheckBoxOfNotModal->setChecked(true);
        form.CheckBoxOfIntegrate->setChecked(true);
        form.Button1->click();
        QFileDialog* dialog = TDialogDriver::VisibleFileDialog();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->parentWidget(), form.PanelParent);
        QVERIFY(dialog->autoFillBackground());

        form.resize(form.minimumSize());
        QTRY_COMPARE(form.size(), form.minimumSize());
        QTRY_VERIFY(dialog->height() >= dialog->minimumSizeHint().height());
        QVERIFY(dialog->width() >= dialog->minimumSizeHint().width());
        QCOMPARE(dialog->pos(), form.PanelParent->contentsRect().topLeft());
        auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QVERIFY(list != nullptr);
        QVERIFY(list->height() >= list->minimumSizeHint().height());
        QVERIFY(list->height() > 0);

        // Grown again, it fills the panel once more.
        form.resize(689, 772);
        QTRY_COMPARE(dialog->geometry(), form.PanelParent->contentsRect());
        dialog->reject();
        QTRY_VERIFY(TDialogDriver::VisibleFileDialog() == nullptr);
    }

    // Non-modal dialogs open one below and right of the other, not all at
    // one place.
    void nonModalDialogsCascade() {
        TChoiceFolder folder;
        TFormQDD& form = *form_;
        TBoxCloser boxes;
        form.Edit1->setText(folder.Path(QStringLiteral("a.txt")));
        form.CheckBoxOfNotModal->setChecked(true);
        QList<QFileDialog*> dialogs;
        for (int i = 0; i < 4; ++i) {
            form.Button1->click();
            QFileDialog* opened = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (dialog != nullptr && dialog->isVisible() && !dialogs.contains(dialog)) {
                    opened = dialog;
                }
            }
            QVERIFY(opened != nullptr);
            dialogs << opened;
        }
        QSet<QPoint> places;
        for (QFileDialog* dialog : dialogs) {
            places.insert(dialog->frameGeometry().topLeft());
        }
        QCOMPARE(places.size(), dialogs.size());
        // Past the screen's edge the steps start again at its top left.
        const QRect area = dialogs.front()->screen()->availableGeometry();
        for (int i = 1; i < dialogs.size(); ++i) {
            const QPoint place = dialogs[i]->frameGeometry().topLeft();
            QVERIFY2(place - dialogs[i - 1]->frameGeometry().topLeft() == QPoint(24, 24) ||
                         place == area.topLeft(),
                     qPrintable(QString::number(i)));
        }
        for (QFileDialog* dialog : dialogs) {
            dialog->reject();
        }
        QTRY_COMPARE(boxes.Texts.count(QStringLiteral("QDM_FREEMEM")), dialogs.size());
    }

    // A 1280 x 900 screen at scale factor 2 leaves 640 x 450 to lay out in:
    // the window shrinks into it, frame included, and every control stays in.
    void fitsAScaledScreen() {
        TFormQDD& form = *form_;
        form.hide();
        const QRect available(0, 0, 640, 450);
        FitIntoArea(form, available);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY2(available.contains(form.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                     .arg(form.x())
                                                                     .arg(form.y())
                                                                     .arg(form.width())
                                                                     .arg(form.height())));
        for (QAbstractButton* button : form.findChildren<QAbstractButton*>()) {
            const QRect place(button->mapTo(&form, QPoint(0, 0)), button->size());
            QVERIFY2(form.rect().contains(place), qPrintable(button->objectName()));
        }
    }

    // The window carries the program's icon: the theme's, or the one the
    // build drew.
    void windowIcon() {
        const QString drawn = QCoreApplication::applicationDirPath() +
                              QStringLiteral("/../share/icons/hicolor/48x48/apps/"
                                             "org.ravlo.QuilletTester.png");
        if (!QIcon::hasThemeIcon(QStringLiteral("org.ravlo.QuilletTester")) &&
            !QFile::exists(drawn)) {
            QSKIP("neither an installed nor a drawn icon in this build");
        }
        QVERIFY(!form_->windowIcon().isNull());
        QVERIFY(!form_->windowIcon().availableSizes().isEmpty() ||
                !form_->windowIcon().name().isEmpty());
    }

private:
    std::unique_ptr<TFormQDD> form_;
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT")) {
        qputenv("QTEST_FUNCTION_TIMEOUT", "30000");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Quillet Dialogs Tester"));
    QStandardPaths::setTestModeEnabled(true);
    TTesterAccessTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AccessTest.moc"
