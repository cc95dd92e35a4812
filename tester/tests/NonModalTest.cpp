// SPDX-License-Identifier: MIT
//
// Non-modal and integrated dialogs: who gets the results, who frees the
// buffers, and where the dialog lives.

#include "Panel.h"
#include "TesterBuffers.h"
#include "TesterFixtures.h"
#include "TesterTest.h"
#include "testsupport/DialogDriver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

namespace {

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

} // namespace

void TTesterTest::nonModalLibraryDialogFreesOnce() {
    TChoiceFolder folder;
    TFormQDD& form = *TestForm;
    TBoxCloser boxes;
    form.Edit1->setText(folder.Path(QStringLiteral("a.txt")));
    form.Edit4->setText(QStringLiteral("3"));
    form.CheckBoxOfNotModal->setChecked(true);
    form.CheckBoxOfNoClose->setChecked(true); // stays open across confirmations
    const TBufferCounts before = bufferCounts();

    form.Button1->click(); // returns with the dialog open
    QFileDialog* dialog = TDialogDriver::VisibleFileDialog();
    QVERIFY(dialog != nullptr);
    QVERIFY(!dialog->isModal());
    QCOMPARE(bufferCounts().Live, before.Live + 2);
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("Redy."));

    // Each confirmation appends its name below what is there.
    TDialogDriver::AcceptNames(*dialog, {folder.Path(QStringLiteral("a.txt"))});
    QCOMPARE(memoLines(form),
             (QStringList{QStringLiteral("Redy."), folder.Path(QStringLiteral("a.txt"))}));
    TDialogDriver::AcceptNames(*dialog, {folder.Path(QStringLiteral("b.txt"))});
    QCOMPARE(memoLines(form),
             (QStringList{QStringLiteral("Redy."), folder.Path(QStringLiteral("a.txt")),
                          folder.Path(QStringLiteral("b.txt"))}));
    QCOMPARE(bufferCounts().Live, before.Live + 2);

    // Closing it: QDM_FREEMEM, and the callback frees both buffers, once.
    dialog->reject();
    TBufferCounts after = bufferCounts();
    QCOMPARE(after.Live, before.Live);
    QCOMPARE(after.Released, before.Released + 2);
    QCOMPARE(after.Refused, before.Refused);
    QCOMPARE(form.Edit1->text(), folder.Path(QStringLiteral("a.txt")));

    // The library posted its messages to the form; each showed its box.
    // Boxes may open inside one another, so their order is not fixed.
    const QStringList posted{QStringLiteral("QDM_WINDOW_HANDLE"), QStringLiteral("QDM_RESULTS"),
                             QStringLiteral("QDM_RESULTS"), QStringLiteral("QDM_CLOSING"),
                             QStringLiteral("QDM_FREEMEM")};
    QTRY_COMPARE(sorted(boxes.Texts), sorted(posted));
    after = bufferCounts();
    QCOMPARE(after.Released, before.Released + 2);
    QCOMPARE(after.Refused, before.Refused);
}

void TTesterTest::nonModalComponentDialogReleasedByLibrary() {
    TChoiceFolder folder;
    TFormQDD& form = *TestForm;
    TBoxCloser boxes;
    form.Edit1->setText(folder.Path(QStringLiteral("a.txt")));
    form.Edit4->setText(QStringLiteral("3"));
    form.CheckBoxOfNotModal->setChecked(true);
    form.CheckBoxOfNoClose->setChecked(true);
    const TBufferCounts before = bufferCounts();

    form.Button3->click();
    QFileDialog* dialog = TDialogDriver::VisibleFileDialog();
    QVERIFY(dialog != nullptr);
    QCOMPARE(form.QuilletDialog1->ParentWindow(), WindowHandleOf(&form));
    QVERIFY(form.QuilletDialog1->Callback() == &DialogCallback);
    // The call itself succeeded with no names yet: the memo is cleared and
    // the filter index reads -1, as nothing was chosen.
    QCOMPARE(form.Memo1->toPlainText(), QString{});
    QCOMPARE(form.Edit4->text(), QStringLiteral("-1"));
    TDialogDriver::AcceptNames(*dialog, {folder.Path(QStringLiteral("b.txt"))});
    QCOMPARE(memoLines(form), QStringList{folder.Path(QStringLiteral("b.txt"))});
    dialog->reject();
    QTRY_VERIFY(boxes.Texts.contains(QStringLiteral("QDM_FREEMEM")));

    // The buffers came from the library and went back to it: the tester's
    // allocator neither made nor was asked to free any.
    const TBufferCounts after = bufferCounts();
    QCOMPARE(after.Allocated, before.Allocated);
    QCOMPARE(after.Released, before.Released);
    QCOMPARE(after.Refused, before.Refused);

    // Unchecking removes the bit, but the window and callback stay.
    form.CheckBoxOfNotModal->setChecked(false);
    form.CheckBoxOfNoClose->setChecked(false);
    TDialogDriver* driver = RejectNext(this);
    form.Button3->click();
    QVERIFY(driver->Acted());
    delete driver;
    QVERIFY(!form.QuilletDialog1->Options().Contains(ofNotModal));
    QCOMPARE(form.QuilletDialog1->ParentWindow(), WindowHandleOf(&form));
    QVERIFY(form.QuilletDialog1->Callback() == &DialogCallback);
}

void TTesterTest::integratedModalCall() {
    TChoiceFolder folder;
    TFormQDD& form = *TestForm;
    TBoxCloser boxes;
    form.Edit1->setText(folder.Path(QStringLiteral("a.txt")));
    form.CheckBoxOfIntegrate->setChecked(true);
    const TBufferCounts before = bufferCounts();
    QWidget* parent = nullptr;
    bool window = true;
    TDialogDriver driver([&](QDialog& dialog) {
        parent = dialog.parentWidget();
        window = dialog.isWindow();
        TDialogDriver::AcceptNames(static_cast<QFileDialog&>(dialog),
                                   {folder.Path(QStringLiteral("b.txt"))});
    });
    form.Button1->click(); // returns only once the dialog has closed
    QVERIFY(driver.Acted());
    QCOMPARE(parent, form.PanelParent);
    QVERIFY(!window);
    QCOMPARE(form.Edit1->text(), folder.Path(QStringLiteral("b.txt")));
    const TBufferCounts after = bufferCounts();
    QCOMPARE(after.Allocated, before.Allocated + 2);
    QCOMPARE(after.Live, before.Live);
    QCOMPARE(after.Refused, before.Refused);
    // No callback was given, and what the library posts goes to the panel:
    // once the posted messages are delivered, no box came up.
    QCoreApplication::sendPostedEvents();
    QVERIFY(boxes.Texts.isEmpty());
    QCOMPARE(memoLines(form), QStringList{folder.Path(QStringLiteral("b.txt"))});
}

void TTesterTest::integratedNonModalFollowsPanel() {
    TChoiceFolder folder;
    TFormQDD& form = *TestForm;
    TBoxCloser boxes;
    form.Edit1->setText(folder.Path(QStringLiteral("song.mp3")));
    form.Edit4->setText(QStringLiteral("3")); // all files, so the folder shows its content
    form.CheckBox1->setChecked(true);
    form.CheckBoxOfNotModal->setChecked(true);
    form.CheckBoxOfIntegrate->setChecked(true);
    const TBufferCounts before = bufferCounts();

    form.Button1->click();
    QFileDialog* dialog = TDialogDriver::VisibleFileDialog();
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->parentWidget(), form.PanelParent);
    QVERIFY(!dialog->isWindow());
    QCOMPARE(dialog->geometry(), form.PanelParent->contentsRect());

    form.resize(689 + 140, 772 + 80);
    QTRY_COMPARE(form.PanelParent->size(), QSize(680 + 140, 460 + 80));
    QTRY_COMPARE(dialog->geometry(), form.PanelParent->contentsRect());
    form.resize(689, 772);
    QTRY_COMPARE(form.PanelParent->size(), QSize(680, 460));
    QTRY_COMPARE(dialog->geometry(), form.PanelParent->contentsRect());

    const QByteArray screenshot = qgetenv("TESTER_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 5);
        QTest::qWait(100);
        QVERIFY(form.grab().save(QString::fromLocal8Bit(screenshot)));
    }

    // The result goes to the memo through the callback; the messages went to
    // the panel, which shows no boxes.
    TDialogDriver::AcceptNames(*dialog, {folder.Path(QStringLiteral("a.txt"))});
    QTRY_COMPARE(bufferCounts().Live, before.Live);
    QCOMPARE(memoLines(form),
             (QStringList{QStringLiteral("Redy."), folder.Path(QStringLiteral("a.txt"))}));
    QCOMPARE(bufferCounts().Released, before.Released + 2);
    QCoreApplication::sendPostedEvents();
    QVERIFY(boxes.Texts.isEmpty());
}

void TTesterTest::boxesStayAboveStayOnTopDialog_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("stayOnTop");
    QTest::newRow("OpenDialog() on top") << QStringLiteral("Button1") << true;
    QTest::newRow("qldtOpenDialog on top") << QStringLiteral("Button3") << true;
    QTest::newRow("OpenDialog() plain") << QStringLiteral("Button1") << false;
}

void TTesterTest::boxesStayAboveStayOnTopDialog() {
    QFETCH(QString, button);
    QFETCH(bool, stayOnTop);
    TChoiceFolder folder;
    TFormQDD& form = *TestForm;
    TBoxCloser boxes;
    form.Edit1->setText(folder.Path(QStringLiteral("a.txt")));
    form.CheckBoxOfNotModal->setChecked(true);
    form.CheckBoxOfNoClose->setChecked(true);
    form.CheckBoxOfStayOnTop->setChecked(stayOnTop);

    form.findChild<QPushButton*>(button)->click();
    QFileDialog* dialog = TDialogDriver::VisibleFileDialog();
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint), stayOnTop);
    // The box the window procedure shows while such a dialog is open goes
    // above it; otherwise it is an ordinary box of the form.
    QTRY_VERIFY(boxes.Texts.contains(QStringLiteral("QDM_WINDOW_HANDLE")));
    TDialogDriver::AcceptNames(*dialog, {folder.Path(QStringLiteral("b.txt"))});
    QTRY_VERIFY(boxes.Texts.contains(QStringLiteral("QDM_RESULTS")));
    for (const QString& text :
         {QStringLiteral("QDM_WINDOW_HANDLE"), QStringLiteral("QDM_RESULTS")}) {
        QVERIFY2(boxes.StaysOnTop.at(boxes.Texts.indexOf(text)) == stayOnTop, qPrintable(text));
    }

    // Once the dialog is gone, the boxes are ordinary again.
    dialog->reject();
    QTRY_VERIFY(boxes.Texts.contains(QStringLiteral("QDM_FREEMEM")));
    QTRY_VERIFY(TDialogDriver::VisibleFileDialog() == nullptr);
    QVERIFY(SendWindowMessage(WindowHandleOf(&form), QDM_CLOSING, 0, 0));
    QVERIFY(!boxes.StaysOnTop.back());
}

void TTesterTest::integratedModalCallBlocksTheForm() {
    TChoiceFolder folder;
    TFormQDD& form = *TestForm;
    TBoxCloser boxes;
    form.Edit1->setText(folder.Path(QStringLiteral("a.txt")));
    form.CheckBoxOfIntegrate->setChecked(true);
    const TBufferCounts before = bufferCounts();

    // While the first dialog runs inside the panel, "OpenDialog()" is
    // pressed three more times, with the mouse and in code.
    int dialogsSeen = 0;
    bool buttonsDisabled = false;
    QStringList memoDuringCall;
    TDialogDriver driver([&](QDialog& dialog) {
        for (int press = 0; press < 3; ++press) {
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            form.Button1->click();
        }
        form.Button1Click();
        // Whatever the presses posted has been delivered before counting.
        QCoreApplication::sendPostedEvents();
        for (QWidget* widget : form.PanelParent->findChildren<QFileDialog*>()) {
            dialogsSeen += widget->isVisible() ? 1 : 0;
        }
        buttonsDisabled = !form.Panel1->isEnabled() && !form.Edit1->isEnabled() &&
                          !form.Button1->isEnabled() && form.PanelParent->isEnabled();
        memoDuringCall = memoLines(form);
        TDialogDriver::AcceptNames(static_cast<QFileDialog&>(dialog),
                                   {folder.Path(QStringLiteral("b.txt"))});
    });
    form.Button1->click();
    QVERIFY(driver.Acted());
    QCOMPARE(dialogsSeen, 1);
    QVERIFY(buttonsDisabled);
    // A call in code is refused with a memo line.
    QCOMPARE(memoDuringCall,
             (QStringList{QStringLiteral("Redy."),
                          QStringLiteral("A dialog is open in the parent panel; close it before "
                                         "starting another.")}));

    // Afterwards nothing is left waiting: one dialog, one pair of buffers,
    // and the form is usable again.
    QCoreApplication::sendPostedEvents();
    QVERIFY(TDialogDriver::VisibleFileDialog() == nullptr);
    QCOMPARE(form.Edit1->text(), folder.Path(QStringLiteral("b.txt")));
    QVERIFY(form.Panel1->isEnabled());
    QVERIFY(form.Edit1->isEnabled());
    QVERIFY(form.Button1->isEnabled());
    const TBufferCounts after = bufferCounts();
    QCOMPARE(after.Allocated, before.Allocated + 2);
    QCOMPARE(after.Live, before.Live);

    // The next press opens a dialog again.
    TDialogDriver* reject = RejectNext(this);
    form.Button1->click();
    QVERIFY(reject->Acted());
    delete reject;
}

void TTesterTest::nonModalComponentDialogsPastThirtyTwo() {
    TChoiceFolder folder;
    TFormQDD& form = *TestForm;
    TBoxCloser boxes;
    form.Edit1->setText(folder.Path(QStringLiteral("a.txt")));
    form.CheckBoxOfNotModal->setChecked(true);
    const TBufferCounts before = bufferCounts();

    // More component dialogs open at once than the component has callback
    // forwarders of its own.
    constexpr int Open = 34;
    QList<QFileDialog*> dialogs;
    for (int i = 0; i < Open; ++i) {
        form.Button3->click();
        QFileDialog* opened = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog != nullptr && dialog->isVisible() && !dialogs.contains(dialog)) {
                opened = dialog;
            }
        }
        QVERIFY2(opened != nullptr, qPrintable(QString::number(i + 1)));
        dialogs << opened;
    }

    // The 33rd and 34th report through the host's callback like the first.
    TDialogDriver::AcceptNames(*dialogs[33], {folder.Path(QStringLiteral("b.txt"))});
    TDialogDriver::AcceptNames(*dialogs[32], {folder.Path(QStringLiteral("song.mp3"))});
    TDialogDriver::AcceptNames(*dialogs[0], {folder.Path(QStringLiteral("a.txt"))});
    QCOMPARE(memoLines(form), (QStringList{folder.Path(QStringLiteral("b.txt")),
                                           folder.Path(QStringLiteral("song.mp3")),
                                           folder.Path(QStringLiteral("a.txt"))}));
    for (int i = 1; i < 32; ++i) {
        dialogs[i]->reject();
    }
    // Each message shows a box of its own, closed one after another.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.Texts.count(QStringLiteral("QDM_FREEMEM")), Open, 20000);

    // Every buffer went back to the library through the component: the host
    // was never handed one to free, and none of its own were made.
    const TBufferCounts after = bufferCounts();
    QCOMPARE(after.Refused, before.Refused);
    QCOMPARE(after.Allocated, before.Allocated);
    QCOMPARE(after.Live, before.Live);

    // A later one still works, with a forwarder of its own again.
    form.Button3->click();
    QFileDialog* later = TDialogDriver::VisibleFileDialog();
    QVERIFY(later != nullptr);
    TDialogDriver::AcceptNames(*later, {folder.Path(QStringLiteral("b.txt"))});
    QCOMPARE(memoLines(form).constLast(), folder.Path(QStringLiteral("b.txt")));
    later->reject();
    QTRY_COMPARE(boxes.Texts.count(QStringLiteral("QDM_FREEMEM")), Open + 1);
    QCOMPARE(bufferCounts().Refused, before.Refused);
}
