// SPDX-License-Identifier: MIT
//
// The window: its controls as the form lays them out, the enabling rule, and
// the window procedure's boxes.

#include "Panel.h"
#include "TesterFixtures.h"
#include "TesterTest.h"
#include "testsupport/DialogDriver.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// Owns the form between init and cleanup and is empty at other times. Resetting it is what
// destroys the window.
std::unique_ptr<TFormQDD> TestForm;

void TTesterTest::init() {
    TestForm = std::make_unique<TFormQDD>();
    TestForm->show();
    // The tests read geometry and open dialogs from this window, so it has to be on screen first.
    // A timeout here fails the test before its body runs.
    QVERIFY(QTest::qWaitForWindowExposed(TestForm.get()));
    // Creating the form must set the global FormQDD, and cleanup checks that destroying the form
    // clears it again.
    QCOMPARE(FormQDD, TestForm.get());
}

void TTesterTest::cleanup() {
    // A dialog a failed test left open must not answer the next test's driver.
    while (QFileDialog* dialog = TDialogDriver::VisibleFileDialog()) {
        dialog->reject();
    }
    TestForm.reset();
    QCOMPARE(FormQDD, nullptr);
}

// Other tests lean on these starting values: the cancel and refusal checks expect the same Edit1
// and memo texts, and the buffer sizes depend on the length of the filter in Edit3.
void TTesterTest::initialWindow() {
    TFormQDD& form = *TestForm;
    QCOMPARE(form.windowTitle(), QStringLiteral("Quillet Dialogs Tester"));
    QCOMPARE(form.objectName(), QStringLiteral("FormQDD"));
    QCOMPARE(form.size(), QSize(689, 772));
    QCOMPARE(form.Edit1->text(), QStringLiteral("C:\\File.txt"));
    QCOMPARE(form.Edit2->text(), QStringLiteral("100"));
    QCOMPARE(form.Edit4->text(), QStringLiteral("2"));
    QCOMPARE(form.Edit3->text(),
             QStringLiteral(
                 "Text files (*.txt)|*.txt|Picture files (*.jpg,*.bmp,*.png)|*.jpg;*.bmp;*.png|"
                 "Audio files (*.mp3,*.flac)|*.mp3;*.flac|All files|*.*"));
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("Redy."));
    QCOMPARE(form.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(form.PanelParent->Caption(),
             QStringLiteral(
                 "Parent Panel - Use ofIntegrate, ofNotModal and ofNoClose to integrate the dialog "
                 "into this panel"));
    QCOMPARE(form.PanelParent->frameShadow(), QFrame::Sunken);
    // The option boxes start clear, which is why all twelve buttons must be enabled further down.
    for (QCheckBox* box : form.findChildren<QCheckBox*>()) {
        QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
    }
    const QList<QPushButton*> buttons = form.findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 12);
    for (QPushButton* button : buttons) {
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    }

    // The three components as the form stores them.
    const QString nullGuid = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
    // One table for the three components, so that the loop can check the same defaults on each.
    // Only the open dialog allows more than one file.
    const struct {
        TQuilletDialog* Dialog;
        TQLDialogType Type;
        uint MaxFiles;
    } components[] = {{form.QuilletDialog1, qldtOpenDialog, 100},
                      {form.QuilletDialog2, qldtSaveDialog, 1},
                      {form.QuilletDialog3, qldtFolderDialog, 1}};
    for (const auto& component : components) {
        QCOMPARE(component.Dialog->DialogType(), component.Type);
        QCOMPARE(component.Dialog->MaxFiles(), component.MaxFiles);
        QCOMPARE(component.Dialog->FilterIndex(), 0);
        QVERIFY(component.Dialog->Options().Empty());
        QVERIFY(component.Dialog->OptionsEx().Empty());
        QCOMPARE(component.Dialog->DialogGUID(), nullGuid);
    }
}

// Places are relative to the parent widget and not to the window. Button3 and Button1 have nearly
// the same coordinates because each is measured from its own group box.
void TTesterTest::controlsAndAnchoring_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<bool>("growsRight");
    QTest::addColumn<bool>("growsDown");
    const auto row = [](const char* name, const char* caption, QRect place, bool right = false,
                        bool down = false) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption) << place
                            << right << down;
    };
    row("Panel1", "", {0, 0, 689, 202}, true);
    row("GroupBox2", " TQuilletDialog: ", {31, 32, 123, 125});
    row("GroupBox5", " QuilletDialogs.dll ", {151, 14, 137, 143});
    row("GroupBox4", " comdlg32.dll interface: ", {285, 36, 176, 121});
    row("Button3", "qldtOpenDialog", {15, 24, 93, 21});
    row("Button9", "qldtSaveDialog", {15, 48, 93, 21});
    row("Button10", "qldtFolderDialog", {15, 72, 93, 21});
    row("Button11", "Settings", {15, 96, 93, 21});
    row("Button1", "OpenDialog()", {18, 24, 100, 21});
    row("Button7", "SaveDialog()", {18, 52, 100, 21});
    row("Button8", "FolderDialog()", {18, 80, 100, 21});
    row("Button12", "Settings()", {18, 112, 100, 21});
    row("Button2", "GetOpenFileNameA()", {18, 20, 139, 21});
    row("Button4", "GetOpenFileNameW()", {18, 44, 139, 21});
    row("Button5", "GetSaveFileNameA()", {18, 68, 139, 21});
    row("Button6", "GetSaveFileNameW()", {18, 92, 139, 21});
    row("Edit2", "", {534, 14, 57, 21});
    row("Edit4", "", {534, 40, 57, 21});
    row("CheckBox1", "Allow multiple selections", {476, 66, 205, 17});
    row("CheckBoxOfNotModal", "ofNotModal", {476, 84, 205, 17});
    row("CheckBoxOfNoClose", "ofNoClose", {476, 102, 205, 17});
    row("CheckBoxOfStayOnTop", "ofStayOnTop", {476, 120, 205, 17});
    row("CheckBoxOfIntegrate", "ofIntegrate", {476, 138, 205, 17});
    row("Edit3", "", {59, 168, 596, 21}, true);
    row("Edit1", "", {4, 207, 681, 21}, true);
    row("Memo1", "", {4, 231, 681, 74}, true);
    // The one control that grows both ways, so it takes up all the extra height.
    row("PanelParent", "", {4, 310, 680, 460}, true, true);
}

void TTesterTest::controlsAndAnchoring() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, place);
    QFETCH(bool, growsRight);
    QFETCH(bool, growsDown);
    auto* control = TestForm->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->geometry(), place);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        // The caption as shown; an ampersand marks its Alt key.
        QCOMPARE(button->text().remove(u'&'), caption);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        QCOMPARE(group->title(), caption);
    }

    TestForm->resize(689 + 120, 772 + 60);
    const QRect grown(place.topLeft(),
                      place.size() + QSize(growsRight ? 120 : 0, growsDown ? 60 : 0));
    QTRY_COMPARE(control->geometry(), grown);
    TestForm->resize(689, 772);
    QTRY_COMPARE(control->geometry(), place);
}

void TTesterTest::optionBoxesDisableComdlgButtons_data() {
    QTest::addColumn<QString>("box");
    for (const char* box : {"CheckBoxOfNotModal", "CheckBoxOfNoClose", "CheckBoxOfStayOnTop",
                            "CheckBoxOfIntegrate"}) {
        QTest::newRow(box) << QString::fromLatin1(box);
    }
}

void TTesterTest::optionBoxesDisableComdlgButtons() {
    QFETCH(QString, box);
    TFormQDD& form = *TestForm;
    const QList<QPushButton*> comdlg{form.Button2, form.Button4, form.Button5, form.Button6};
    // Sorting makes two snapshots comparable whatever order findChildren returns, and removing
    // names from a sorted list keeps it sorted.
    const auto enabledButtons = [&form] {
        QStringList names;
        for (QPushButton* button : form.findChildren<QPushButton*>()) {
            if (button->isEnabled()) {
                names << button->objectName();
            }
        }
        names.sort();
        return names;
    };
    QStringList all = enabledButtons();
    QStringList withoutComdlg = all;
    for (QPushButton* button : comdlg) {
        withoutComdlg.removeOne(button->objectName());
    }

    // Multi-selection is not an option box.
    form.CheckBox1->click();
    QCOMPARE(enabledButtons(), all);

    auto* checked = form.findChild<QCheckBox*>(box);
    checked->click();
    QCOMPARE(enabledButtons(), withoutComdlg);
    // A second box, then unchecking one: still disabled until the last goes.
    QCheckBox* other =
        checked == form.CheckBoxOfIntegrate ? form.CheckBoxOfNotModal : form.CheckBoxOfIntegrate;
    other->click();
    QCOMPARE(enabledButtons(), withoutComdlg);
    // The buttons depend on whether an option box is still checked and not on the last click, so
    // clearing one of two changes nothing.
    checked->click();
    QCOMPARE(enabledButtons(), withoutComdlg);
    other->click();
    QCOMPARE(enabledButtons(), all);
}

void TTesterTest::windowProcedureShowsBoxes_data() {
    QTest::addColumn<uint>("msg");
    QTest::addColumn<QString>("box");
    QTest::newRow("0x802") << 0x802u << QStringLiteral("QDM_RESULTS");
    QTest::newRow("0x804") << 0x804u << QStringLiteral("QDM_FREEMEM");
    QTest::newRow("0x805") << 0x805u << QStringLiteral("QDM_CLOSING");
    QTest::newRow("0x806") << 0x806u << QStringLiteral("QDM_WINDOW_HANDLE");
    // 0x803 lies between handled numbers, so a handler that took the whole range from 0x802 to
    // 0x806 would fail this row.
    QTest::newRow("0x803 passes") << 0x803u << QString{};
    QTest::newRow("0x400 passes") << 0x400u << QString{};
}

void TTesterTest::windowProcedureShowsBoxes() {
    QFETCH(uint, msg);
    QFETCH(QString, box);
    // Has to be running before the message is sent, because a modal box holds up the sender until
    // it is closed.
    TBoxCloser boxes;
    // The parameters are not read: a pointer that names nothing is harmless.
    QVERIFY(SendWindowMessage(WindowHandleOf(TestForm.get()), msg, 0xDEAD, 0xBEEF));
    QCOMPARE(boxes.Texts, box.isEmpty() ? QStringList{} : QStringList{box});
    // The four stop in the window procedure; the rest go on to the inherited
    // handling.
    QCOMPARE(TestForm->WndProc({msg, 0, 0}), !box.isEmpty());
    // A handled message gives two boxes: one from the message sent through the window handle and
    // one from the direct call to WndProc.
    QCOMPARE(boxes.Texts.size(), box.isEmpty() ? 0 : 2);
    QCOMPARE(TestForm->Memo1->toPlainText(), QStringLiteral("Redy."));
    QCOMPARE(TestForm->Edit1->text(), QStringLiteral("C:\\File.txt"));
}

void TTesterTest::minimumSizeKeepsInputsInside() {
    TFormQDD& form = *TestForm;
    const QSize minimum = form.minimumSize();
    QVERIFY(minimum.width() > 0 && minimum.width() <= 689);
    QVERIFY(minimum.height() > 0 && minimum.height() <= 772);
    // Qt keeps a widget at or above its minimum size, so asking for 1 by 1 ends at the smallest
    // size the form allows.
    form.resize(1, 1); // as far as a user can drag it
    QTRY_COMPARE(form.size(), minimum);

    // Each control that takes input or shows output lies whole inside every
    // widget that contains it, the window included, and a check box is wide
    // enough for its caption.
    QList<QWidget*> inputs;
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(widget) != nullptr ||
            qobject_cast<QAbstractButton*>(widget) != nullptr ||
            qobject_cast<QPlainTextEdit*>(widget) != nullptr) {
            // Keeps to controls placed directly in the window, in Panel1 or in a group box.
            // Widgets that other controls create inside themselves are left out.
            if (widget->parentWidget() == &form || widget->parentWidget() == form.Panel1 ||
                qobject_cast<QGroupBox*>(widget->parentWidget()) != nullptr) {
                inputs << widget;
            }
        }
    }
    // 12 push buttons, 4 line edits, 5 check boxes and the memo make 22. Without the count, a
    // control missed by the filter above would go unchecked in silence.
    QCOMPARE(inputs.size(), 12 + 4 + 5 + 1);
    for (QWidget* input : std::as_const(inputs)) {
        // Walks up one parent at a time, because a control may fit its group box while the group
        // box itself sticks out of its parent. Geometry is in the parent's coordinates, so it is
        // compared with the parent's own rectangle.
        for (QWidget* inner = input; inner != &form; inner = inner->parentWidget()) {
            QVERIFY2(inner->parentWidget()->rect().contains(inner->geometry()),
                     qPrintable(input->objectName() + QStringLiteral(" in ") +
                                inner->parentWidget()->objectName()));
        }
        if (auto* box = qobject_cast<QCheckBox*>(input)) {
            QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->objectName()));
        }
    }
    QVERIFY(form.PanelParent->height() >= 100);
    QVERIFY(form.Edit3->width() >= 200); // the filter stays usable

    // Optional: when the variable holds a file name, the form at its minimum size is saved there
    // as an image. Otherwise nothing is written.
    const QByteArray screenshot = qgetenv("TESTER_MIN_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        QVERIFY(form.grab().save(QString::fromLocal8Bit(screenshot)));
    }

    // Growing back puts every control where it was.
    form.resize(689, 772);
    // Only the first check waits. Once it holds, the layout has been applied and Edit3 can be
    // compared at once.
    QTRY_COMPARE(form.CheckBox1->geometry(), QRect(476, 66, 205, 17));
    QCOMPARE(form.Edit3->geometry(), QRect(59, 168, 596, 21));
}
