// SPDX-License-Identifier: MIT
//
// The library's entry points called directly, as the tester's own route and
// its comdlg32 route call them: modal dialogs, buffers, records.

#include "TestClasses.h"
#include "TestFixtures.h"
#include "qtplatform/FileDialogSetup.h"
#include "testsupport/DialogDriver.h"

#include <QFileDialog>
#include <QTest>
#include <cstring>
#include <thread>
#include <vector>

// Calls the library's exported functions by name and checks their answers, the record fields and
// the bytes around the buffers. QtTest runs initTestCase first, and its failure keeps the other
// tests from running without a library. A dialog call blocks until the dialog closes, so a driver
// is set up beforehand to confirm or reject from inside it. Results come back in the caller's
// record, either the library's own TOpenDialogResults or an OPENFILENAME of either character
// width. Filter indexes count from zero in the former and from one in the latter.
void TLibraryTest::initTestCase() {
    QVERIFY2(testLibrary() != nullptr, "libQuilletDialogs.so not found beside bin/");
}

void TLibraryTest::everyEntryPointIsExported() {
    for (const char* name :
         {"QuilletDialogs_OpenDialog", "QuilletDialogs_SaveDialog", "QuilletDialogs_FolderDialog",
          "QuilletDialogs_SettingsWindow", "QuilletDialogs_InitTOpenDialogParams",
          "QuilletDialogs_FreeTOpenDialogParams", "QuilletDialogs_InitTOpenDialogResults",
          "QuilletDialogs_FreeTOpenDialogResults", "QuilletDialogs_GetOpenFileNameA",
          "QuilletDialogs_GetOpenFileNameW", "QuilletDialogs_GetSaveFileNameA",
          "QuilletDialogs_GetSaveFileNameW"}) {
        QVERIFY2(testLibrary()->Resolve(name) != nullptr, name);
    }
    // Only the entry points: the library's insides stay its own.
    QVERIFY(testLibrary()->Resolve("_Z17ApplyFileDialogSetupR11QFileDialogRK16TFileDialogSetup") ==
            nullptr);

    // Filled with values other than the defaults, so that an init which did nothing would be
    // noticed.
    TOpenDialogParams params{};
    params.Filter = TesterFilter;
    params.FilterIndex = 7;
    QVERIFY(Entry<TQuilletDialogs_InitTOpenDialogParams>("QuilletDialogs_InitTOpenDialogParams")(
        &params));
    QCOMPARE(params.Filter, nullptr);
    QCOMPARE(params.FilterIndex, 0);
    QVERIFY(Entry<TQuilletDialogs_FreeTOpenDialogParams>("QuilletDialogs_FreeTOpenDialogParams")(
        &params));
}

void TLibraryTest::initAndFreeResults() {
    const auto init =
        Entry<TQuilletDialogs_InitTOpenDialogResults>("QuilletDialogs_InitTOpenDialogResults");
    const auto release =
        Entry<TQuilletDialogs_FreeTOpenDialogResults>("QuilletDialogs_FreeTOpenDialogResults");
    TOpenDialogResults results{};
    // Room is 7800 bytes for the single name, and as much again for each file in the list: 100
    // files give 100 * 7800 = 780000.
    QVERIFY(init(&results, 100));
    QVERIFY(results.FileName != nullptr && results.Files != nullptr);
    QCOMPARE(results.FileNameSize, std::int64_t{7800});
    QCOMPARE(results.FilesSize, std::int64_t{780000});
    QCOMPARE(results.Files[0], '\0');
    QVERIFY(release(&results));
    // Releasing resets the record, FileName to null and FilesSize to 0, so a second release finds
    // nothing left to free.
    QCOMPARE(results.FileName, nullptr);
    QCOMPARE(results.FilesSize, std::int64_t{0});
    QVERIFY(release(&results)); // released twice: harmless

    QVERIFY(!init(&results, 0));
    QVERIFY(!init(&results, -1));
    // 2^40 files at 7800 bytes come to about 8.6e15, which still fits in 64 bits, so an overflow
    // check alone would not refuse it; a limit on the count or the size has to.
    QVERIFY(!init(&results, std::int64_t{1} << 40)); // no multi-terabyte allocation on request
    QVERIFY(!init(nullptr, 1));
}

void TLibraryTest::modalOpenConfirmed() {
    TFixtureFolder folder;
    TOwnBuffers buffers;
    const QByteArray initial = folder.Path("a.txt").toUtf8();
    TOpenDialogParams params = openParams(initial);
    params.FilterIndex = 2;
    params.Options = TOpenOptions{ofFileMustExist}.ToBits();
    const QByteArray title = QByteArrayLiteral("Choose one");
    params.Title = title.constData();

    // Starts at a value the check below cannot accept, so a driver that never ran fails the test
    // too.
    int shownFilter = -2;
    QString shownTitle;
    TDialogDriver driver([&](QDialog& dialog) {
        auto& fileDialog = static_cast<QFileDialog&>(dialog);
        shownFilter = SelectedFilterIndex(fileDialog);
        shownTitle = fileDialog.windowTitle();
        // Read first, then changed: filter 2 goes in and the first filter is picked, so
        // FilterIndex must come back as 0.
        fileDialog.selectNameFilter(fileDialog.nameFilters().at(0));
        TDialogDriver::AcceptNames(fileDialog, {folder.Path("b.txt")});
    });
    const auto open = Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog");
    QVERIFY(open(params, &buffers.results) != 0);

    QCOMPARE(shownFilter, 2);
    QCOMPARE(shownTitle, QStringLiteral("Choose one"));
    QCOMPARE(buffers.results.Success, 1);
    QCOMPARE(QString::fromUtf8(buffers.results.FileName), folder.Path("b.txt"));
    QCOMPARE(QString::fromUtf8(buffers.results.Files), folder.Path("b.txt"));
    // The list ends with an empty name. For one name of 3 bytes the zeros are at 3 and 4, and
    // strlen + 1 = 4 is the closing one.
    QCOMPARE(buffers.results.Files[std::strlen(buffers.results.Files) + 1], '\0');
    QCOMPARE(buffers.results.FileCount, 1);
    QCOMPARE(buffers.results.FilterIndex, 0);
}

void TLibraryTest::modalOpenCancelled() {
    TOwnBuffers buffers;
    buffers.results.Success = 1; // stale from an earlier call
    // A cancel resets Success but leaves the name buffer alone: the seeded text must survive it.
    std::strcpy(buffers.results.FileName, "untouched");
    TDialogDriver driver([](QDialog& dialog) { dialog.reject(); });
    const auto open = Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog");
    QCOMPARE(open(openParams({}), &buffers.results), 0);
    QVERIFY(driver.Acted());
    QCOMPARE(buffers.results.Success, 0);
    QCOMPARE(buffers.results.FilterIndex, -1); // nothing written
    QCOMPARE(QString::fromUtf8(buffers.results.FileName), QStringLiteral("untouched"));
}

void TLibraryTest::refusedCallClearsSuccess() {
    // Called off the GUI thread the library shows nothing; a caller that
    // reads Success must not find an earlier call's confirmation there.
    TOwnBuffers buffers;
    const QByteArray none;
    for (const auto kind : {"QuilletDialogs_OpenDialog", "QuilletDialogs_SaveDialog",
                            "QuilletDialogs_FolderDialog"}) {
        // The three functions share one signature, so the open dialog's type serves them all.
        const auto call = Entry<TQuilletDialogs_OpenDialog>(kind);
        buffers.results.Success = 1; // stale from an earlier call
        std::int32_t answer = -1;
        std::thread worker([&] { answer = call(openParams(none), &buffers.results); });
        // Joined before the checks, so answer and the record are read only after the worker has
        // written them.
        worker.join();
        QCOMPARE(answer, 0);
        QVERIFY2(buffers.results.Success == 0, kind);
    }
}

void TLibraryTest::modalResultWithTooSmallBuffers() {
    TFixtureFolder folder;
    const QString chosen = folder.Path("a.txt");
    // Take a path of 20 bytes. The name needs 21 with its zero and gets 20; the list needs 22 with
    // its two zeros and gets 21. Each is one byte short, and the 'x' bytes from there on show a
    // write past the stated size.
    const auto length = static_cast<std::size_t>(chosen.toUtf8().size());
    // Room for everything but the last zero: nothing may spill over.
    std::vector<char> name(length + 32, 'x');
    std::vector<char> list(length + 32, 'x');
    TOpenDialogResults results{};
    results.FileName = name.data();
    results.FileNameSize = static_cast<std::int64_t>(length);
    results.Files = list.data();
    results.FilesSize = static_cast<std::int64_t>(length + 1);

    auto* driver = AcceptNext(this, {chosen});
    const auto open = Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog");
    QVERIFY(open(openParams({}), &results) != 0);
    delete driver;
    // The confirmation still counts as a success: the caller learns of the lack of room from
    // FileCount 0 and the empty strings, not from the answer.
    QCOMPARE(results.Success, 1);
    QCOMPARE(results.FileCount, 0);
    QCOMPARE(name[0], '\0'); // the name did not fit, so none was written
    QCOMPARE(list[0], '\0');
    for (std::size_t i = length; i < name.size(); ++i) {
        QCOMPARE(name[i], 'x');
    }
    for (std::size_t i = length + 1; i < list.size(); ++i) {
        QCOMPARE(list[i], 'x');
    }
}

void TLibraryTest::folderDialog() {
    TFixtureFolder folder;
    TOwnBuffers buffers;
    const QByteArray initialDir = folder.dir.path().toUtf8();
    TOpenDialogParams params{};
    params.InitialDir = initialDir.constData();
    auto* driver = AcceptNext(this, {folder.Path("Music")});
    const auto folderDialog = Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_FolderDialog");
    QVERIFY(folderDialog(params, &buffers.results) != 0);
    delete driver;
    QCOMPARE(QString::fromUtf8(buffers.results.FileName), folder.Path("Music"));
    QCOMPARE(QString::fromUtf8(buffers.results.Files), folder.Path("Music"));
}

void TLibraryTest::saveDialogAddsDefaultExt() {
    TFixtureFolder folder;
    TOwnBuffers buffers;
    TOpenDialogParams params = openParams({});
    // Given without a dot; the library adds it when the name has no suffix, so new becomes
    // new.mp3.
    params.DefaultExt = "mp3";
    bool saving = false;
    TDialogDriver driver([&](QDialog& dialog) {
        auto& fileDialog = static_cast<QFileDialog&>(dialog);
        saving = fileDialog.acceptMode() == QFileDialog::AcceptSave;
        TDialogDriver::AcceptNames(fileDialog, {folder.Path("new")});
    });
    QVERIFY(Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_SaveDialog")(params,
                                                                           &buffers.results) != 0);
    QVERIFY(saving);
    QCOMPARE(QString::fromUtf8(buffers.results.FileName), folder.Path("new.mp3"));
}

// Both rows run the same test, once on char and once on char16_t records, so the two variants must
// agree.
void TLibraryTest::comdlgOpenMultiSelect_data() {
    QTest::addColumn<bool>("wide");
    QTest::newRow("A") << false;
    QTest::newRow("W") << true;
}

void TLibraryTest::comdlgOpenMultiSelect() {
    QFETCH(bool, wide);
    TFixtureFolder folder;
    const QStringList chosen{folder.Path("a.txt"), folder.Path("b.txt")};
    const std::uint32_t capacity = 7800;
    int shownFilter = -2;
    bool multi = false;
    TDialogDriver driver([&](QDialog& dialog) {
        auto& fileDialog = static_cast<QFileDialog&>(dialog);
        shownFilter = SelectedFilterIndex(fileDialog);
        multi = fileDialog.fileMode() == QFileDialog::ExistingFiles;
        fileDialog.selectNameFilter(fileDialog.nameFilters().at(3));
        TDialogDriver::AcceptNames(fileDialog, chosen);
    });

    QStringList returned;
    std::uint32_t filterIndexOut = 0;
    if (wide) {
        std::vector<char16_t> file(capacity, u'\0');
        // One zero-ended string, while the other row passes zero-separated pairs. Both must yield
        // the same order of filters, as the index checks are shared.
        const std::u16string filter = QString::fromLatin1(TesterFilter).toStdU16String();
        OPENFILENAMEW ofn{};
        ofn.lStructSize = OPENFILENAME_SIZE_WIN32; // what Windows code passes literally
        ofn.lpstrFile = file.data();
        // Counted in characters, not bytes: the buffer has 7800 char16_t elements, which is 15600
        // bytes.
        ofn.nMaxFile = capacity;
        ofn.lpstrFilter = filter.c_str();
        ofn.nFilterIndex = 2;
        ofn.Flags = OFN_ALLOWMULTISELECT;
        QCOMPARE(Entry<TQuilletDialogs_GetFileNameW>("QuilletDialogs_GetOpenFileNameW")(&ofn), 1);
        // Full paths follow one another, each ended by a zero, and an empty string closes the
        // list. Stepping by length + 1 lands on the next path or on that closing zero.
        for (const char16_t* at = file.data(); *at != u'\0';
             at += std::char_traits<char16_t>::length(at) + 1) {
            returned << QString::fromUtf16(at);
        }
        filterIndexOut = ofn.nFilterIndex;
    } else {
        std::vector<char> file(capacity, '\0');
        // comdlg32's own form: zero-separated pairs, ended by an empty string.
        const char filter[] =
            "Text files\0*.txt\0Pictures\0*.jpg;*.png\0Audio\0*.mp3\0All files\0*.*\0";
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = capacity;
        ofn.lpstrFilter = filter;
        ofn.nFilterIndex = 2;
        ofn.Flags = OFN_ALLOWMULTISELECT;
        QCOMPARE(Entry<TQuilletDialogs_GetFileNameA>("QuilletDialogs_GetOpenFileNameA")(&ofn), 1);
        for (const char* at = file.data(); *at != '\0'; at += std::strlen(at) + 1) {
            returned << QString::fromUtf8(at);
        }
        filterIndexOut = ofn.nFilterIndex;
        // Offset of the file name in the first path: a folder path of 8 characters plus the slash
        // puts a.txt at 9.
        QCOMPARE(ofn.nFileOffset, static_cast<std::uint16_t>(folder.dir.path().size() + 1));
    }
    QCOMPARE(shownFilter, 1); // one-based 2 is the second filter
    QVERIFY(multi);
    QCOMPARE(returned, chosen);
    QCOMPARE(filterIndexOut, 4u);
}

void TLibraryTest::comdlgTooSmallBufferFails() {
    TFixtureFolder folder;
    std::vector<char> file(8 + 16, 'x');
    file[0] = '\0';
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = 8;
    auto* driver = AcceptNext(this, {folder.Path("a.txt")});
    // Here too little room is a failure and answers 0, whereas a call with the library's own
    // record still answers nonzero.
    QCOMPARE(Entry<TQuilletDialogs_GetFileNameA>("QuilletDialogs_GetOpenFileNameA")(&ofn), 0);
    delete driver;
    QCOMPARE(file[0], '\0');
    for (std::size_t i = 8; i < file.size(); ++i) {
        QCOMPARE(file[i], 'x');
    }
    // A record of a size the library does not know is refused unseen.
    ofn.lStructSize = 60;
    // No driver is waiting now, so a dialog opened by mistake would block here; that the call
    // returns at all shows it was turned down early.
    QCOMPARE(Entry<TQuilletDialogs_GetFileNameA>("QuilletDialogs_GetSaveFileNameA")(&ofn), 0);
    QVERIFY(TDialogDriver::VisibleFileDialog() == nullptr);
}
