// SPDX-License-Identifier: MIT
//
// The three routes with modal dialogs: confirmed, cancelled, refused inputs,
// buffer sizes, wide names and a missing library.

#include "TesterBuffers.h"
#include "TesterFixtures.h"
#include "TesterTest.h"
#include "testsupport/DialogDriver.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <dlfcn.h>

namespace {

// The data rows carry buttons as object names, which are looked up here. A name the form lacks
// ends the whole test program through qFatal, so callers may click the result without checking it
// for null.
QPushButton* buttonNamed(const QString& name) {
    auto* button = TestForm->findChild<QPushButton*>(name);
    if (button == nullptr) {
        qFatal("no button %s", qPrintable(name));
    }
    return button;
}

// The C library's own file: a library that loads but has none of the entry
// points.
QByteArray LibraryWithoutEntryPoints() {
    Dl_info info{};
    // Asks the dynamic loader which loaded file holds the address of abort, so the path need not
    // be written down for each system.
    dladdr(reinterpret_cast<void*>(&std::abort), &info);
    return QByteArray(info.dli_fname);
}

} // namespace

// The same two-name choice runs through four open routes. The filter index is both what the form
// is given and what it must show afterwards.
void TTesterTest::openConfirmedWithTwoNames_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("filterIndex");
    // Component and library count filters from 0, comdlg32 from 1: both
    // name "All files" here, and the chosen one comes back.
    QTest::newRow("component") << QStringLiteral("Button3") << QStringLiteral("3");
    QTest::newRow("library") << QStringLiteral("Button1") << QStringLiteral("3");
    // Index 4 counted from 1 is the same fourth filter as index 3 counted from 0 in the rows
    // above.
    QTest::newRow("comdlg32 A") << QStringLiteral("Button2") << QStringLiteral("4");
    QTest::newRow("comdlg32 W") << QStringLiteral("Button4") << QStringLiteral("4");
}

// Both chosen names must reach the memo in order, the first of them must land in Edit1, and the
// filter index must come back as it went in.
void TTesterTest::openConfirmedWithTwoNames() {
    QFETCH(QString, button);
    QFETCH(QString, filterIndex);
    TChoiceFolder folder;
    TFormQDD& form = *TestForm;
    form.Edit1->setText(folder.Path(QStringLiteral("a.txt")));
    form.Edit4->setText(filterIndex);
    form.CheckBox1->setChecked(true);
    const TBufferCounts before = bufferCounts();

    // The driver has to be waiting before the click: the dialog is modal, so click() returns only
    // after something has closed it.
    TDialogDriver* driver = AcceptNext(
        this, {folder.Path(QStringLiteral("a.txt")), folder.Path(QStringLiteral("b.txt"))});
    buttonNamed(button)->click();
    // Proves that a dialog really came up. Edit1 and Edit4 are expected to hold what they held
    // before, so their checks alone could pass without one.
    QVERIFY(driver->Acted());
    delete driver;

    QCOMPARE(form.Edit1->text(), folder.Path(QStringLiteral("a.txt")));
    QCOMPARE(memoLines(form), (QStringList{folder.Path(QStringLiteral("a.txt")),
                                           folder.Path(QStringLiteral("b.txt"))}));
    QCOMPARE(form.Edit4->text(), filterIndex);
    // Every buffer the click made ended with it.
    const TBufferCounts after = bufferCounts();
    QCOMPARE(after.Live, before.Live);
    // Only the growth since the click counts, so buffers from earlier tests do not matter. A route
    // that takes no buffer from the tester's allocator passes with 0 on both sides.
    QCOMPARE(after.Released - before.Released, after.Allocated - before.Allocated);
    QCOMPARE(after.Refused, before.Refused);
}

// The memo column is a template: %1 becomes the fixture folder's path when the test runs, because
// that folder does not exist yet while the rows are built.
void TTesterTest::saveAndFolderConfirmed_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("chosen");      // in the fixture folder
    QTest::addColumn<QString>("memo");        // with %1 for the folder
    QTest::addColumn<QString>("filterIndex"); // Edit4 afterwards
    // The component's save route adds the list's text form, each name ended
    // by a line break, as one item.
    QTest::newRow("qldtSaveDialog") << "Button9"
                                    << "new.txt"
                                    << "%1/new.txt\n"
                                    << "0";
    // The library's own save route shows the bare name, without the line break the component's row
    // expects.
    QTest::newRow("SaveDialog()") << "Button7"
                                  << "new.txt"
                                  << "%1/new.txt"
                                  << "0";
    // This route counts filters from 1, so its first filter reads 1 where the other save routes
    // read 0.
    QTest::newRow("GetSaveFileNameA()") << "Button5"
                                        << "new.txt"
                                        << "%1/new.txt"
                                        << "1";
    // Folder routes leave the filter index alone; the component's shows the
    // folder it started in.
    QTest::newRow("qldtFolderDialog") << "Button10"
                                      << "Music"
                                      << "%1/"
                                      << "0";
    // Here the memo shows the folder that was chosen, unlike the component's row above, which ends
    // in the starting folder and a slash.
    QTest::newRow("FolderDialog()") << "Button8"
                                    << "Music"
                                    << "%1/Music"
                                    << "0";
}

void TTesterTest::saveAndFolderConfirmed() {
    QFETCH(QString, button);
    QFETCH(QString, chosen);
    QFETCH(QString, memo);
    QFETCH(QString, filterIndex);
    TChoiceFolder folder;
    TFormQDD& form = *TestForm;
    // Besides being the initial name, this fixes the starting folder, which the component's folder
    // route is expected to show as "%1/".
    form.Edit1->setText(folder.Path(QStringLiteral("a.txt")));
    // Selects the first filter in the route's own counting: 1 for GetSaveFileNameA(), 0 for the
    // rest. It equals the row's filterIndex, so the last check shows that the click left the
    // number as it was.
    form.Edit4->setText(button == QStringLiteral("Button5") ? QStringLiteral("1")
                                                            : QStringLiteral("0"));
    TDialogDriver* driver = AcceptNext(this, {folder.Path(chosen)});
    buttonNamed(button)->click();
    QVERIFY(driver->Acted());
    delete driver;
    // Edit1 takes the chosen path on every route, even where the memo shows the starting folder
    // instead.
    QCOMPARE(form.Edit1->text(), folder.Path(chosen));
    // The whole text is compared instead of its lines, so the line break at the end of
    // "%1/new.txt\n" counts.
    QCOMPARE(form.Memo1->toPlainText(), memo.arg(folder.dir.path()));
    QCOMPARE(form.Edit4->text(), filterIndex);
}

void TTesterTest::cancelledChangesNothing_data() {
    QTest::addColumn<QString>("button");
    // Three component routes, then three library routes, then the four comdlg32 ones. The button's
    // name also tags the row, so a failure tells which route it was.
    for (const char* button : {"Button3", "Button9", "Button10", "Button1", "Button7", "Button8",
                               "Button2", "Button4", "Button5", "Button6"}) {
        QTest::newRow(button) << QString::fromLatin1(button);
    }
}

void TTesterTest::cancelledChangesNothing() {
    QFETCH(QString, button);
    TFormQDD& form = *TestForm;
    form.CheckBox1->setChecked(true);
    const TBufferCounts before = bufferCounts();
    TDialogDriver* driver = RejectNext(this);
    buttonNamed(button)->click();
    QVERIFY(driver->Acted());
    delete driver;
    // The test fills in none of these three fields, so the expected values are the ones the form
    // starts with.
    QCOMPARE(form.Edit1->text(), QStringLiteral("C:\\File.txt"));
    QCOMPARE(form.Edit4->text(), QStringLiteral("2"));
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("Redy."));
    // Buffers may come and go during a cancelled call; what matters is that none outlives it.
    QCOMPARE(bufferCounts().Live, before.Live);
}

// The sizes are listed in the order in which the click asks for them, so swapping two allocations
// in a route breaks its row just as a wrong size does.
void TTesterTest::openDialogBufferSizes_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("maxFiles");
    QTest::addColumn<QList<std::size_t>>("sizes");
    using Sizes = QList<std::size_t>;
    // The first buffer keeps its size, while the second grows with the number of files: 100 * 7800
    // = 780000.
    QTest::newRow("OpenDialog() 100")
        << QStringLiteral("Button1") << QStringLiteral("100") << Sizes{7800, 780000};
    QTest::newRow("OpenDialog() 1")
        << QStringLiteral("Button1") << QStringLiteral("1") << Sizes{7800, 7800};
    // With the same 100 as in the first row, the second buffer stays at 7800, because a save
    // dialog returns a single name.
    QTest::newRow("SaveDialog() ignores it")
        << QStringLiteral("Button7") << QStringLiteral("100") << Sizes{7800, 7800};
    QTest::newRow("FolderDialog() ignores it")
        << QStringLiteral("Button8") << QStringLiteral("100") << Sizes{7800, 7800};
    // comdlg32: the file buffer, then the filter text and its zero (A: bytes,
    // W: two-byte units).
    QTest::newRow("GetOpenFileNameA() 3")
        << QStringLiteral("Button2") << QStringLiteral("3") << Sizes{23400, 131};
    // Both sizes are twice those of the A row: 3 * 7800 * 2 = 46800 for the names and 131 * 2 =
    // 262 for the filter text.
    QTest::newRow("GetOpenFileNameW() 3")
        << QStringLiteral("Button4") << QStringLiteral("3") << Sizes{46800, 262};
}

void TTesterTest::openDialogBufferSizes() {
    QFETCH(QString, button);
    QFETCH(QString, maxFiles);
    QFETCH(QList<std::size_t>, sizes);
    TestForm->Edit2->setText(maxFiles);
    // Clears what earlier clicks recorded, so that the list of sizes below holds this click's
    // buffers and no others.
    resetBufferHistory();
    // Cancelling is enough here: the buffers are handed to the call, so they exist before the
    // dialog is answered.
    TDialogDriver* driver = RejectNext(this);
    buttonNamed(button)->click();
    QVERIFY(driver->Acted());
    delete driver;
    const TBufferCounts counts = bufferCounts();
    // Copied into a QList because QCOMPARE wants the same type on both sides. The sizes stay on
    // record after the buffers are released.
    QCOMPARE(QList<std::size_t>(counts.Sizes.begin(), counts.Sizes.end()), sizes);
    // The totals can be compared directly, without a count taken beforehand, because the history
    // was reset before the click.
    QCOMPARE(counts.Released, counts.Allocated);
}

// Two kinds of refusal share this table. Text that is not an integer brings up a box quoting it;
// an integer outside 1 to 32768 brings up no box and adds a memo line instead. Each row spoils
// just one of the two fields, so the quoted text shows which one was refused.
void TTesterTest::badInputEndsTheClick_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("maxFiles");
    QTest::addColumn<QString>("filterIndex");
    QTest::addColumn<QString>("box"); // empty: refused with a memo line instead
    // Left empty on purpose: an empty box column is how the test recognises the rows that expect
    // the memo line.
    const QString refusal;
    QTest::newRow("OpenDialog() max files") << "Button1"
                                            << "abc"
                                            << "2"
                                            << "'abc' is not a valid integer value";
    QTest::newRow("OpenDialog() filter index") << "Button1"
                                               << "100"
                                               << "2x"
                                               << "'2x' is not a valid integer value";
    // An empty field counts as a bad number too and is quoted as ''; it is not read as 0.
    QTest::newRow("qldtOpenDialog filter index") << "Button3"
                                                 << "100"
                                                 << ""
                                                 << "'' is not a valid integer value";
    QTest::newRow("qldtSaveDialog filter index") << "Button9"
                                                 << "100"
                                                 << "1.5"
                                                 << "'1.5' is not a valid integer value";
    QTest::newRow("GetOpenFileNameA() max files") << "Button2"
                                                  << "10 0"
                                                  << "2"
                                                  << "'10 0' is not a valid integer value";
    QTest::newRow("GetSaveFileNameW() filter index") << "Button6"
                                                     << "1"
                                                     << "$2"
                                                     << "'$2' is not a valid integer value";
    // Blanks around the digits are not part of a number.
    QTest::newRow("OpenDialog() max files blank before") << "Button1"
                                                         << " 5"
                                                         << "2"
                                                         << "' 5' is not a valid integer value";
    QTest::newRow("qldtOpenDialog max files blank after") << "Button3"
                                                          << "5 "
                                                          << "2"
                                                          << "'5 ' is not a valid integer value";
    QTest::newRow("GetOpenFileNameA() max files tab before")
        << "Button2"
        << "\t5"
        << "2"
        << "'\t5' is not a valid integer value";
    QTest::newRow("SaveDialog() filter index blank before") << "Button7"
                                                            << "100"
                                                            << " 5"
                                                            << "' 5' is not a valid integer value";
    QTest::newRow("qldtSaveDialog filter index blank after") << "Button9"
                                                             << "100"
                                                             << "5 "
                                                             << "'5 ' is not a valid integer value";
    QTest::newRow("GetSaveFileNameW() filter index blank after")
        << "Button6"
        << "1"
        << "5 "
        << "'5 ' is not a valid integer value";
    // From here on the texts are proper integers, so they pass the conversion and fail only the
    // range check.
    QTest::newRow("OpenDialog() max files 0") << "Button1"
                                              << "0"
                                              << "2" << refusal;
    QTest::newRow("qldtOpenDialog max files -3") << "Button3"
                                                 << "-3"
                                                 << "2" << refusal;
    // One above the upper limit of 32768, the nearest value that must still be refused.
    QTest::newRow("GetOpenFileNameW() max files 32769") << "Button4"
                                                        << "32769"
                                                        << "2" << refusal;
    // This save route checks the range as well, not just the open routes.
    QTest::newRow("GetSaveFileNameA() max files 0") << "Button5"
                                                    << "0"
                                                    << "2" << refusal;
}

void TTesterTest::badInputEndsTheClick() {
    QFETCH(QString, button);
    QFETCH(QString, maxFiles);
    QFETCH(QString, filterIndex);
    QFETCH(QString, box);
    TFormQDD& form = *TestForm;
    form.Edit2->setText(maxFiles);
    form.Edit4->setText(filterIndex);
    resetBufferHistory();
    // Has to exist before the click, because the error box comes up while the click is still
    // running.
    TBoxCloser boxes;
    // No dialog is expected. If one opened all the same, the driver would close it, so the click
    // could return and the next check would fail instead of the test hanging.
    TDialogDriver* driver = RejectNext(this);
    buttonNamed(button)->click();
    QVERIFY(!driver->Acted()); // no dialog was shown
    QCOMPARE(TDialogDriver::VisibleDialog(), nullptr);
    delete driver;
    // The history was reset above, so 0 means the input was refused before any buffer was made.
    QCOMPARE(bufferCounts().Allocated, std::size_t{0});
    QCOMPARE(form.Edit1->text(), QStringLiteral("C:\\File.txt"));
    if (box.isEmpty()) {
        QVERIFY(boxes.Texts.isEmpty());
        QCOMPARE(
            memoLines(form),
            (QStringList{
                QStringLiteral("Redy."),
                QStringLiteral("Max. files must be between 1 and 32768; %1 was refused and nothing "
                               "was called.")
                    .arg(maxFiles)}));
    } else {
        // Comparing the whole list also proves that there was exactly one box. The memo must not
        // change in this case.
        QCOMPARE(boxes.Texts, QStringList{box});
        QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("Redy."));
    }
}

void TTesterTest::wideRouteRoundTripsNonAscii_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("GetOpenFileNameW()") << QStringLiteral("Button4");
    QTest::newRow("GetSaveFileNameW()") << QStringLiteral("Button6");
}

// The same name is checked at three points: as the dialog's initial selection, in Edit1 and in the
// memo. A failure thus tells whether the name was damaged on the way in or on the way back.
void TTesterTest::wideRouteRoundTripsNonAscii() {
    QFETCH(QString, button);
    TChoiceFolder folder;
    TFormQDD& form = *TestForm;
    const QString name = folder.Path(NonAsciiName);
    form.Edit1->setText(name);
    // Counted from 1, as these routes do, this is the "All files" filter.
    form.Edit4->setText(QStringLiteral("4"));
    QString shown;
    // The function runs inside the click below and writes to a local by reference, so "shown" is
    // declared first and read only after the click has returned.
    TDialogDriver driver([&](QDialog& dialog) {
        auto& fileDialog = static_cast<QFileDialog&>(dialog);
        // The initial name reached the dialog intact.
        shown = fileDialog.selectedFiles().value(0);
        // Confirms the test's own copy of the name and not the dialog's, so damage on the way in
        // cannot hide damage on the way back.
        TDialogDriver::AcceptNames(fileDialog, {name});
    });
    buttonNamed(button)->click();
    QVERIFY(driver.Acted());
    // Compared out here because a QCOMPARE failing inside the lambda would leave only the lambda,
    // and the test would carry on.
    QCOMPARE(shown, name);
    QCOMPARE(form.Edit1->text(), name);
    QCOMPARE(memoLines(form), QStringList{name});
}

// Two ways to fail are covered: a path where no library is, and a library that loads but lacks the
// functions. The dialog routes add a line below "Redy." that tells the two apart.
void TTesterTest::missingLibraryOrEntryPoint_data() {
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("memo");
    const QByteArray absent = "/nonexistent/folder/libQuilletDialogs.so";
    const QByteArray other = LibraryWithoutEntryPoints();
    const QString notLoaded =
        QStringLiteral("libQuilletDialogs.so could not be loaded; nothing was called.");
    // Builds the expected line from the full name of the missing function, so a row also proves
    // which entry point its route asks for.
    const auto noEntry = [](const char* entry) {
        return QStringLiteral("libQuilletDialogs.so has no entry point %1; nothing was called.")
            .arg(QString::fromLatin1(entry));
    };
    const QString error = QStringLiteral("QuilletDialogs_SettingsWindow(): ERROR.");
    const QString redy = QStringLiteral("Redy.");
    QTest::newRow("absent, OpenDialog()") << absent << "Button1" << QStringList{redy, notLoaded};
    QTest::newRow("absent, FolderDialog()") << absent << "Button8" << QStringList{redy, notLoaded};
    QTest::newRow("absent, GetOpenFileNameA()")
        << absent << "Button2" << QStringList{redy, notLoaded};
    QTest::newRow("absent, GetSaveFileNameW()")
        << absent << "Button6" << QStringList{redy, notLoaded};
    // The settings route differs: its ERROR line replaces "Redy." and reads the same whether the
    // library or the entry point is missing.
    QTest::newRow("absent, Settings()") << absent << "Button12" << QStringList{error};
    QTest::newRow("no entry, SaveDialog()")
        << other << "Button7" << QStringList{redy, noEntry("QuilletDialogs_SaveDialog")};
    QTest::newRow("no entry, GetOpenFileNameW()")
        << other << "Button4" << QStringList{redy, noEntry("QuilletDialogs_GetOpenFileNameW")};
    QTest::newRow("no entry, Settings()") << other << "Button12" << QStringList{error};
}

void TTesterTest::missingLibraryOrEntryPoint() {
    QFETCH(QByteArray, library);
    QFETCH(QString, button);
    QFETCH(QStringList, memo);
    // Needs a name so that it lives until the test returns; an unnamed temporary would be gone
    // before the click.
    const TScopedEnv override("QUILLETDIALOGS_PATH", library);
    resetBufferHistory();
    TBoxCloser boxes;
    TDialogDriver* driver = RejectNext(this);
    buttonNamed(button)->click();
    QVERIFY(!driver->Acted());
    QCOMPARE(TDialogDriver::VisibleDialog(), nullptr);
    delete driver;
    QVERIFY(boxes.Texts.isEmpty());
    QCOMPARE(memoLines(*TestForm), memo);
    // The library and its entry point must be looked up before any buffer is made, so a failed
    // lookup leaves nothing to free.
    QCOMPARE(bufferCounts().Allocated, std::size_t{0});
}

void TTesterTest::settingsWriteOneLine_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("Settings") << QStringLiteral("Button11");
    QTest::newRow("Settings()") << QStringLiteral("Button12");
}

// Both settings buttons must leave the same single line in the memo, in place of the "Redy." it
// starts with.
void TTesterTest::settingsWriteOneLine() {
    QFETCH(QString, button);
    // The window is closed by rejecting it and the memo must still say OK: the line reports that
    // the window could be shown, not that anything was confirmed in it.
    TDialogDriver driver([](QDialog& window) { window.reject(); },
                         QStringLiteral("QuilletDialogsSettings"));
    buttonNamed(button)->click();
    QVERIFY(driver.Acted());
    QCOMPARE(memoLines(*TestForm),
             QStringList{QStringLiteral("QuilletDialogs_SettingsWindow(): OK.")});
}
