// SPDX-License-Identifier: MIT

#include "CallbackSlots.h"
#include "TestClasses.h"
#include "TestFixtures.h"
#include "dialogs/QuilletDialogsDefs.h"
#include "platform/io/ConvertError.h"
#include "qtplatform/FileDialogSetup.h"
#include "testsupport/DialogDriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Hides the library for the life of the guard, as if it were not installed.
struct TLibraryAbsent {
    // Candidates returns an override as its only entry, so Load has no second place to try. The
    // guard must exist before the component is constructed, because the constructor already binds
    // the library.
    TLibraryAbsent() { qputenv("QUILLETDIALOGS_PATH", "/nonexistent/QuilletDialogs"); }
    ~TLibraryAbsent() { qunsetenv("QUILLETDIALOGS_PATH"); }
};

// What one callback call looked like. The name is copied as text while the call runs, since the
// buffers may be gone by the time a test compares it.
struct THostMessage {
    UINT Msg;
    QString FileName;
    // Stays false for messages other than QDM_RESULTS and QDM_FREEMEM, whose wParam is not read as
    // a results record.
    bool BuffersNamed;
};
// A global, because the callback has no context argument to reach a test object through. Each test
// that uses it clears it first.
std::vector<THostMessage> HostSaw;

// The tester's DialogCallback in miniature: reads names, and would release
// buffers on QDM_FREEMEM if any were still named.
LRESULT hostCallback(HWND, UINT msg, WPARAM wParam, LPARAM) {
    // The cast alone reads nothing. The pointer is followed only for the two messages that carry a
    // results record; with QDM_WINDOW_HANDLE the same argument is a window.
    auto* results = reinterpret_cast<TOpenDialogResults*>(wParam);
    THostMessage seen{msg, {}, false};
    if ((msg == QDM_RESULTS || msg == QDM_FREEMEM) && results != nullptr) {
        seen.BuffersNamed = results->FileName != nullptr || results->Files != nullptr;
        if (msg == QDM_RESULTS) {
            seen.FileName = QString::fromUtf8(results->FileName);
        }
    }
    HostSaw.push_back(seen);
    return 0;
}

// Keeps the order of arrival and repeats, so one comparison checks both which messages came and in
// what sequence.
QList<UINT> hostMessages() {
    QList<UINT> messages;
    for (const THostMessage& message : HostSaw) {
        messages << message.Msg;
    }
    return messages;
}

} // namespace

void TComponentTest::cleanup() {
    // A failed test must not leave a dialog behind for the next one.
    while (QFileDialog* dialog = TDialogDriver::VisibleFileDialog()) {
        // Rejecting hides the dialog, so the next lookup finds another one or ends the loop. The
        // events are processed in between so that work queued by the closing is done before the
        // next test starts.
        dialog->reject();
        QCoreApplication::processEvents();
    }
}

void TComponentTest::initialValues() {
    TQuilletDialog dialog(this);
    QCOMPARE(dialog.parent(), this);
    QVERIFY(dialog.LibraryBound());
    QCOMPARE(dialog.FilterIndex(), 0);
    QCOMPARE(dialog.MaxFiles(), 100u);
    // The constructor leaves the GUID null, and the property shows that as the full text form
    // rather than as an empty string.
    QCOMPARE(dialog.DialogGUID(), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    QCOMPARE(dialog.ParentWindow(), HWND{0});
    QVERIFY(dialog.Callback() == nullptr);
    QCOMPARE(dialog.DialogType(), qldtOpenDialog);
    QVERIFY(dialog.Options().Empty());
    QVERIFY(dialog.Files().isEmpty());
    QVERIFY(!dialog.AllowTIFFLZW());
    dialog.SetAllowTIFFLZW(true);
    // The record holds true as -1, not 1, so code reading it must test for non-zero.
    QCOMPARE(dialog.Params().AllowTIFFLZW, -1);
}

void TComponentTest::dialogGuidProperty() {
    TQuilletDialog dialog;
    dialog.SetDialogGUID(QStringLiteral("{3609d8d6-c12b-44b2-b353-c8ec7a26c11d}"));
    // The text is parsed into a GUID and formatted again on reading, so lower-case digits come
    // back in upper case.
    QCOMPARE(dialog.DialogGUID(), QStringLiteral("{3609D8D6-C12B-44B2-B353-C8EC7A26C11D}"));
    try {
        dialog.SetDialogGUID(QStringLiteral("not a guid"));
        QFAIL("accepted a malformed GUID");
    } catch (const EConvertError& error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("'not a guid' is not a valid GUID value"));
    }
    // The conversion throws before its result is assigned, so a malformed text leaves the earlier
    // GUID in place.
    QCOMPARE(dialog.DialogGUID(), QStringLiteral("{3609D8D6-C12B-44B2-B353-C8EC7A26C11D}"));
}

// Goes through Qt's meta-object by property name, so it also fails when a property is renamed or
// loses its setter, which the typed accessors alone would not show.
void TComponentTest::publishedPropertiesAreQtProperties() {
    TQuilletDialog dialog;
    QVERIFY(dialog.setProperty("FileName", QStringLiteral("/x/y.txt")));
    QCOMPARE(dialog.FileName(), QStringLiteral("/x/y.txt"));
    QVERIFY(dialog.setProperty("FilterIndex", 3));
    // SetFilterIndex writes the value to both the parameters and the results, so the parameter
    // record and the property agree before any call is made.
    QCOMPARE(dialog.Params().FilterIndex, 3);
    QCOMPARE(dialog.property("FilterIndex").toInt(), 3);
    QVERIFY(dialog.setProperty("Options",
                               QVariant::fromValue(TOpenOptions{ofAllowMultiSelect, ofNotModal})));
    // Each option is one bit of the mask: the two set here give 0x40 and 0x400000, together
    // 0x400040.
    QCOMPARE(dialog.Options().ToBits(), 0x400040u);
    QVERIFY(dialog.setProperty("DialogType", QVariant::fromValue(qldtFolderDialog)));
    QCOMPARE(dialog.DialogType(), qldtFolderDialog);
    QVERIFY(dialog.setProperty("Title", QStringLiteral("Pick")));
    // Title and DialogTitle are two property names for one value: what is written through the
    // first is read through the second.
    QCOMPARE(dialog.property("DialogTitle").toString(), QStringLiteral("Pick"));
    QVERIFY(!dialog.setProperty("Path", QStringLiteral("/read/only/"))); // read-only
    for (const char* name :
         {"DialogType", "DefaultExt", "FileName", "Filter", "FilterIndex", "InitialDir", "Path",
          "Options", "OptionsEx", "DialogTitle", "AllowTIFFLZW", "MaxFiles", "DialogGUID"}) {
        // Passing the name as the message makes a failure say which property is missing, as the
        // loop shares one line for all of them.
        QVERIFY2(dialog.metaObject()->indexOfProperty(name) >= 0, name);
    }
}

void TComponentTest::openConfirmedAndCancelled() {
    TFixtureFolder folder;
    TQuilletDialog dialog;
    dialog.SetFilter(QString::fromLatin1(TesterFilter));
    dialog.SetFileName(QStringLiteral("/before/name.txt"));

    // The driver has to be armed before Execute, because a modal call does not return until its
    // dialog has been answered.
    auto* accept = AcceptNext(this, {folder.Path("a.txt")});
    QVERIFY(dialog.Execute());
    delete accept;
    QCOMPARE(dialog.FileName(), folder.Path("a.txt"));
    QCOMPARE(dialog.Path(), folder.dir.path() + u'/');
    QCOMPARE(dialog.Files(), QStringList{folder.Path("a.txt")});
    QCOMPARE(dialog.Results().FileCount, 1);
    // The parameter record holds a bare pointer into the component's own UTF-8 copy, which is
    // renewed together with FileName when a result is taken over.
    QCOMPARE(QString::fromUtf8(dialog.Params().FileName), folder.Path("a.txt"));
    QCOMPARE(dialog.Results().FileName, nullptr); // released after a modal call

    auto* reject = RejectNext(this);
    QVERIFY(!dialog.Execute());
    QVERIFY(reject->Acted());
    delete reject;
    // This edition empties Files at the start of each call, so a cancel leaves it empty. FileName
    // and Path change only when a confirmed result is parsed, so they keep the values of the first
    // call.
    QVERIFY(dialog.Files().isEmpty());
    QCOMPARE(dialog.FileName(), folder.Path("a.txt"));
    QCOMPARE(dialog.Path(), folder.dir.path() + u'/');
    // Execute sets the result's index to -1 before the call, and a cancelled dialog leaves it
    // there.
    QCOMPARE(dialog.FilterIndex(), -1);
}

void TComponentTest::filterIndexInAndOut() {
    TFixtureFolder folder;
    TQuilletDialog dialog;
    dialog.SetFilter(QString::fromLatin1(TesterFilter));
    dialog.SetFilterIndex(2);
    // -2 is neither the -1 that stands for no filter nor a filter's position, so a driver that did
    // not run shows up in the comparison below.
    int shown = -2;
    int readDuringCall = 0;
    TDialogDriver chooser([&](QDialog& shownDialog) {
        auto& fileDialog = static_cast<QFileDialog&>(shownDialog);
        shown = SelectedFilterIndex(fileDialog);
        // During the call the property already reads -1, although filter 2 was asked for and is
        // shown: the requested index travels in the parameters, while the property reads the
        // results.
        readDuringCall = dialog.FilterIndex();
        // The list counts from zero, as FilterIndex does, so choosing entry 3 must come back as 3
        // below.
        fileDialog.selectNameFilter(fileDialog.nameFilters().at(3));
        TDialogDriver::AcceptNames(fileDialog, {folder.Path("song.mp3")});
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(shown, 2);
    QCOMPARE(readDuringCall, -1);
    QCOMPARE(dialog.FilterIndex(), 3);

    auto* reject = RejectNext(this);
    QVERIFY(!dialog.Execute());
    delete reject;
    QCOMPARE(dialog.FilterIndex(), -1);
}

void TComponentTest::multiSelectInOrder() {
    TFixtureFolder folder;
    TQuilletDialog dialog;
    dialog.SetOptions({ofAllowMultiSelect});
    auto* accept = AcceptNext(this, {folder.Path("a.txt"), folder.Path("b.txt")});
    QVERIFY(dialog.Execute());
    delete accept;
    QCOMPARE(dialog.Files(), (QStringList{folder.Path("a.txt"), folder.Path("b.txt")}));
    QCOMPARE(dialog.Results().FileCount, 2);
    // With several names chosen, FileName is the first of them and Files holds them all.
    QCOMPARE(dialog.FileName(), folder.Path("a.txt"));
}

// Each row gives an explicit byte count, because the buffers contain zeros at which a plain C
// string would end.
void TComponentTest::parseResults_data() {
    QTest::addColumn<QByteArray>("list"); // the Files buffer's bytes
    QTest::addColumn<int>("maxFiles");
    QTest::addColumn<QStringList>("files");
    // Two names of five bytes, a zero behind each, and one more zero for the empty name that ends
    // the list make 13 bytes.
    QTest::newRow("two names, in order")
        << QByteArray("b.txt\0a.txt\0\0", 13) << 100 << QStringList{"b.txt", "a.txt"};
    // The first name is already empty, so the list has no entries, not one empty entry.
    QTest::newRow("immediately empty") << QByteArray("\0", 1) << 100 << QStringList{};
    // The buffer holds two names, and each is split at its line break. CR LF counts as one break,
    // so no empty entry appears between "z" and "w".
    QTest::newRow("line break splits a name")
        << QByteArray("x\ny\0z\r\nw\0\0", 11) << 100 << QStringList{"x", "y", "z", "w"};
    // The zeros are written with three octal digits because the names are digits themselves: "\02"
    // would be read as one character, not as a zero followed by "2".
    QTest::newRow("more than MaxFiles keeps the first")
        << QByteArray("1\0002\0003\0\0", 7) << 2 << QStringList{"1", "2"};
    // The only span is {0, 3}. The walk then stands at 4, past the size, and stops without looking
    // for a terminator.
    QTest::newRow("unterminated list stops at the buffer's end")
        << QByteArray("abc", 3) << 100 << QStringList{"abc"};
    // Bytes that are not UTF-8 decode to replacement characters, each three
    // bytes long when encoded again; the next name still starts after the zero.
    QTest::newRow("a name that is not UTF-8")
        << QByteArray("\xff\xfe.txt\0b.txt\0\0", 14) << 100
        << QStringList{QString::fromUtf8("\xff\xfe.txt"), "b.txt"};
}

// Feeds ParseResults a record built by hand, so the parsing is checked without showing a dialog.
// The buffers belong to the byte arrays here, and ParseResults does not release them.
void TComponentTest::parseResults() {
    QFETCH(QByteArray, list);
    QFETCH(int, maxFiles);
    QFETCH(QStringList, files);
    TQuilletDialog dialog;
    dialog.SetMaxFiles(static_cast<uint>(maxFiles));
    // The text has 16 characters; the count of 17 takes in the literal's terminating zero, which
    // must not end up in FileName.
    QByteArray name("/music/first.mp3", 17);
    TOpenDialogResults results{};
    results.FileName = name.data();
    results.FileNameSize = name.size();
    results.Files = list.data();
    results.FilesSize = list.size();
    results.FilterIndex = 1;

    QVERIFY(!dialog.ParseResults(results)); // Success 0: nothing changes
    QCOMPARE(dialog.FileName(), QString{});

    results.Success = 1;
    QVERIFY(dialog.ParseResults(results));
    QCOMPARE(dialog.Files(), files);
    // This edition writes the count back after splitting and cutting: the row with line breaks has
    // two names in its buffer but reports 4, and the row limited to 2 reports 2 of its three.
    QCOMPARE(results.FileCount, files.size());
    QCOMPARE(dialog.FileName(), QStringLiteral("/music/first.mp3"));
    QCOMPARE(dialog.Path(), QStringLiteral("/music/"));
    // Parsing takes over names only; the filter index in the record stays as it was given.
    QCOMPARE(results.FilterIndex, 1);
}

void TComponentTest::folderResultGivesPath() {
    TFixtureFolder folder;
    TQuilletDialog dialog;
    dialog.SetDialogType(qldtFolderDialog);
    dialog.SetInitialDir(folder.dir.path());
    auto* accept = AcceptNext(this, {folder.Path("Music")});
    QVERIFY(dialog.Execute());
    delete accept;
    // The chosen folder is itself the FileName. It has no separator at its end, so Path is the
    // folder that contains it.
    QCOMPARE(dialog.FileName(), folder.Path("Music"));
    QCOMPARE(dialog.Path(), folder.dir.path() + u'/');
}

// Path is FileName up to and including its last separator: the slash the
// library returns, or a backslash a name was typed with (C:\Music gives C:\).
void TComponentTest::pathEndsAtTheLastSeparator_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("path");
    QTest::newRow("slash") << QStringLiteral("/music/first.mp3") << QStringLiteral("/music/");
    QTest::newRow("backslash") << QStringLiteral("C:\\Music") << QStringLiteral("C:\\");
    // Both kinds of separator occur here and in the next row, in opposite order. Looking for one
    // kind first would pass one of the two rows and fail the other.
    QTest::newRow("backslash after the last slash")
        << QStringLiteral("/music/a\\b.mp3") << QStringLiteral("/music/a\\");
    QTest::newRow("slash after the last backslash")
        << QStringLiteral("C:\\Music/b.mp3") << QStringLiteral("C:\\Music/");
    // Without a separator Path is empty; the name is not taken for a folder.
    QTest::newRow("no separator") << QStringLiteral("first.mp3") << QString{};
}

void TComponentTest::pathEndsAtTheLastSeparator() {
    QFETCH(QString, fileName);
    QFETCH(QString, path);
    QByteArray name = fileName.toUtf8();
    // A single zero is a list without names, which leaves FileName as the only text the record
    // supplies.
    QByteArray list("\0", 1);
    TQuilletDialog dialog;
    TOpenDialogResults results{};
    // ParseResults returns at once while Success is 0, so a record built by hand has to set it.
    results.Success = 1;
    results.FileName = name.data();
    // The size leaves out the terminator this time, so the text has to end at the size rather than
    // at a zero.
    results.FileNameSize = name.size();
    results.Files = list.data();
    results.FilesSize = list.size();
    QVERIFY(dialog.ParseResults(results));
    QCOMPARE(dialog.FileName(), fileName);
    QCOMPARE(dialog.Path(), path);
}

void TComponentTest::fallbackWithoutLibrary() {
    // Declared before the component so that the constructor finds no library and creates the
    // fallback dialogs. It also outlives the component, so the bind that Execute tries again fails
    // as well.
    TLibraryAbsent absent;
    TFixtureFolder folder;
    TQuilletDialog dialog;
    QVERIFY(!dialog.LibraryBound());
    dialog.SetFilter(QString::fromLatin1(TesterFilter));
    dialog.SetFilterIndex(1);
    QString which;
    int shown = -2;
    TDialogDriver chooser([&](QDialog& shownDialog) {
        auto& fileDialog = static_cast<QFileDialog&>(shownDialog);
        // The object name is given where the fallback dialogs are created, so it tells that the
        // open fallback was shown and not the save one.
        which = fileDialog.objectName();
        shown = SelectedFilterIndex(fileDialog);
        fileDialog.selectNameFilter(fileDialog.nameFilters().at(2));
        TDialogDriver::AcceptNames(fileDialog, {folder.Path("song.mp3")});
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(which, QStringLiteral("FallbackOpenDialog"));
    QCOMPARE(shown, 1); // the second filter: Qt's one-based 2
    QCOMPARE(dialog.FileName(), folder.Path("song.mp3"));
    QCOMPARE(dialog.Path(), folder.dir.path() + u'/');
    QCOMPARE(dialog.Files(), QStringList{folder.Path("song.mp3")});
    // The fallback stores the chosen index in the results and in the parameters, so a following
    // call would start from filter 2.
    QCOMPARE(dialog.FilterIndex(), 2);
    QCOMPARE(dialog.Params().FilterIndex, 2);
    QCOMPARE(dialog.Results().FileCount, 1);

    // The folder kind has no fallback: false, and nothing shown.
    dialog.SetDialogType(qldtFolderDialog);
    // Nothing should appear. If a dialog did, the driver would reject it, so the test would fail
    // at the check on Acted instead of waiting in Execute.
    TDialogDriver watcher([](QDialog& shownDialog) { shownDialog.reject(); });
    QVERIFY(!dialog.Execute());
    QVERIFY(!watcher.Acted());
    QCOMPARE(TDialogDriver::VisibleDialog(), nullptr);
}

void TComponentTest::noBuffersNoDialog() {
    // MaxFiles 0 leaves the library nothing to allocate: false, nothing shown.
    TQuilletDialog dialog;
    dialog.SetMaxFiles(0);
    TDialogDriver watcher([](QDialog& shownDialog) { shownDialog.reject(); });
    // The library's Init call fails for zero names, and Execute returns before it fills the
    // parameters or picks a dialog function.
    QVERIFY(!dialog.Execute());
    QVERIFY(!watcher.Acted());
    QCOMPARE(TDialogDriver::VisibleDialog(), nullptr);
}

void TComponentTest::maxFilesAboveTheLibrarysLimitIsRefused() {
    TQuilletDialog dialog;
    // The limit itself is accepted; only a larger value is refused.
    dialog.SetMaxFiles(static_cast<uint>(QuilletDialogsMaxFiles));
    QCOMPARE(dialog.MaxFiles(), 32768u);
    try {
        dialog.SetMaxFiles(32769);
        QFAIL("accepted more names than the library can return");
    } catch (const std::out_of_range& error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral(
                     "MaxFiles 32769 is more than the 32768 names the dialog library can return"));
    }
    // The check throws before the assignment, so the refused value leaves the last good one in
    // place.
    QCOMPARE(dialog.MaxFiles(), 32768u);
}

void TComponentTest::refusedCallAfterAConfirmedOneReportsFailure() {
    TFixtureFolder folder;
    TQuilletDialog dialog;
    auto* accept = AcceptNext(this, {folder.Path("a.txt")});
    QVERIFY(dialog.Execute());
    delete accept;
    QCOMPARE(dialog.FileName(), folder.Path("a.txt"));

    // Off the GUI thread the library refuses to show anything.
    bool answer = true;
    // The thread is joined at once, so the component and `answer` are not used by two threads at
    // the same time.
    std::thread worker([&] { answer = dialog.Execute(); });
    worker.join();
    QVERIFY(!answer);
    // The confirmed call left Success set. Execute clears it before anything can fail, otherwise
    // this refusal would read as a second confirmation.
    QCOMPARE(dialog.Results().Success, 0);
    QCOMPARE(dialog.FileName(), folder.Path("a.txt"));
    QCOMPARE(dialog.Path(), folder.dir.path() + u'/');
    // Files is emptied on entry, whereas FileName and Path above wait for a result to be parsed
    // and so still show the first call.
    QVERIFY(dialog.Files().isEmpty());
}

void TComponentTest::showSettings() {
    {
        // The inner scope ends the guard before the second component is made. ShowSettings does
        // not try to bind again, so only a component constructed afterwards can reach the library.
        TLibraryAbsent absent;
        TQuilletDialog dialog;
        TDialogDriver watcher([](QDialog& window) { window.reject(); },
                              QStringLiteral("QuilletDialogsSettings"));
        QVERIFY(!dialog.ShowSettings());
        QVERIFY(!watcher.Acted());
        QCOMPARE(TDialogDriver::VisibleDialog(), nullptr);
    }
    TQuilletDialog dialog;
    TDialogDriver closer([](QDialog& window) { window.reject(); },
                         QStringLiteral("QuilletDialogsSettings"));
    QVERIFY(dialog.ShowSettings());
    QVERIFY(closer.Acted());
}

void TComponentTest::nonModalBuffersGoBackToTheLibrary() {
    TFixtureFolder folder;
    TQuilletDialog dialog;
    dialog.SetOptions({ofNotModal});
    dialog.SetCallback(hostCallback);
    dialog.SetFileName(QStringLiteral("/kept/as/is.txt"));
    HostSaw.clear();

    QVERIFY(dialog.Execute());
    // Execute has returned while the dialog is still open, so there is no result to take over:
    // Files is empty and FileName keeps what was set.
    QVERIFY(dialog.Files().isEmpty());
    QCOMPARE(dialog.FileName(), QStringLiteral("/kept/as/is.txt"));
    // For the call itself the parameters carry the forwarder. Execute puts the host's callback
    // back afterwards, so the property does not show the forwarder.
    QVERIFY(dialog.Callback() == &hostCallback);
    QFileDialog* shown = TDialogDriver::VisibleFileDialog();
    QVERIFY(shown != nullptr);

    TDialogDriver::AcceptNames(*shown, {folder.Path("b.txt")});
    // The window is announced during Execute, and the other three messages follow from accepting.
    // QDM_FREEMEM has to be last, as it ends the binding.
    QCOMPARE(hostMessages(),
             (QList<UINT>{QDM_WINDOW_HANDLE, QDM_RESULTS, QDM_CLOSING, QDM_FREEMEM}));
    // Entry 1 is the QDM_RESULTS message. The name reaches the host there; the component's own
    // FileName is not updated by a non-modal dialog in this edition.
    QCOMPARE(HostSaw[1].FileName, folder.Path("b.txt"));
    // The component released the library's buffers itself: the host's
    // callback finds none left to release with its own allocator.
    QVERIFY(!HostSaw.back().BuffersNamed);
}

void TComponentTest::destructionClosesNonModalDialog() {
    HostSaw.clear();
    {
        TQuilletDialog dialog;
        dialog.SetOptions({ofNotModal});
        dialog.SetCallback(hostCallback);
        QVERIFY(dialog.Execute());
        // The dialog must still be open when the scope ends, otherwise the destructor would have
        // no buffers left to release.
        QVERIFY(TDialogDriver::VisibleFileDialog() != nullptr);
    }
    // The destructor releases the outstanding buffers, which closes the dialog. There is no
    // QDM_RESULTS because nobody confirmed, but the host still hears the close and the release.
    QCOMPARE(hostMessages(), (QList<UINT>{QDM_WINDOW_HANDLE, QDM_CLOSING, QDM_FREEMEM}));
    QVERIFY(!HostSaw.back().BuffersNamed);
    // The macro keeps processing events while it retries, so the window may take a few turns of
    // the event loop to go away.
    QTRY_VERIFY(TDialogDriver::VisibleFileDialog() == nullptr);
}

void TComponentTest::nonModalPastTheSlotTableStillReleasesItsBuffers() {
    // Every own forwarder taken: later dialogs share one, which tells them
    // apart by their buffers and windows. Each still reports to its host in
    // order, and the component still gives its buffers back to the library.
    struct TSlotsTaken {
        // Fills the table through the same function the component uses. The host is null and the
        // handler empty, since no dialog will report to these bindings.
        TSlotsTaken() {
            for (std::size_t i = 0; i < ravlo::detail::CallbackSlotCount; ++i) {
                // Only the address matters: each byte of `names` gives its record a distinct,
                // non-null buffer to be known by.
                records[i].FileName = &names[i];
                taken[i] = ravlo::detail::bindCallbackSlot(this, nullptr, records[i], {});
            }
        }
        // Frees the entries again, so tests that run later get forwarders of their own. It runs
        // after the inner scope below, so the table stays full for as long as the two components
        // live.
        ~TSlotsTaken() {
            for (std::size_t i = 0; i < ravlo::detail::CallbackSlotCount; ++i) {
                ravlo::detail::unbindCallbackSlot(taken[i], records[i]);
            }
        }
        std::array<char, ravlo::detail::CallbackSlotCount> names{};
        std::array<TOpenDialogResults, ravlo::detail::CallbackSlotCount> records{};
        std::array<TDialogCallback, ravlo::detail::CallbackSlotCount> taken{};
    } occupied;
    const std::size_t boundBefore = ravlo::detail::boundCallbackCount();
    // The count also shows that no earlier binding was left over: one such entry would have pushed
    // the last of these into the shared list and made it 33.
    QCOMPARE(boundBefore, ravlo::detail::CallbackSlotCount);

    TFixtureFolder folder;
    SeenByCallback.clear();
    {
        // Two past the table, open together, confirmed and closed in the
        // opposite order.
        TQuilletDialog first;
        TQuilletDialog second;
        for (TQuilletDialog* dialog : {&first, &second}) {
            dialog->SetOptions({ofNotModal});
            dialog->SetCallback(recordingCallback);
        }
        QVERIFY(first.Execute());
        // Looked up before the second dialog opens, while only one is visible; the search below
        // relies on it to tell the two apart.
        QFileDialog* firstShown = TDialogDriver::VisibleFileDialog();
        QVERIFY(firstShown != nullptr);
        QVERIFY(second.Execute());
        QFileDialog* secondShown = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* shown = qobject_cast<QFileDialog*>(widget);
            if (shown != nullptr && shown != firstShown && shown->isVisible()) {
                secondShown = shown;
            }
        }
        QVERIFY(secondShown != nullptr);
        // Both new bindings are in the shared list, as the table has no free entry.
        QCOMPARE(ravlo::detail::boundCallbackCount(), boundBefore + 2);

        // The newer dialog is answered first, while the older binding stands first in the list. A
        // lookup that went by position instead of buffers would report to the wrong one.
        TDialogDriver::AcceptNames(*secondShown, {folder.Path("b.txt")});
        TDialogDriver::AcceptNames(*firstShown, {folder.Path("a.txt")});
        // Entries 0 and 1 are the two windows, 2 to 4 belong to the second dialog and 5 to 7 to
        // the first, which is what the indexes below refer to.
        QCOMPARE(messagesOf(SeenByCallback),
                 (QList<UINT>{QDM_WINDOW_HANDLE, QDM_WINDOW_HANDLE, QDM_RESULTS, QDM_CLOSING,
                              QDM_FREEMEM, QDM_RESULTS, QDM_CLOSING, QDM_FREEMEM}));
        QCOMPARE(SeenByCallback[2].FileName, folder.Path("b.txt"));
        QCOMPARE(SeenByCallback[5].FileName, folder.Path("a.txt"));
        // The components released them: the host found none left to free.
        QVERIFY(!SeenByCallback[4].BuffersNamed);
        QVERIFY(!SeenByCallback[7].BuffersNamed);
        // Each QDM_FREEMEM has removed its own binding, so only the entries held by `occupied`
        // remain.
        QCOMPARE(ravlo::detail::boundCallbackCount(), boundBefore);

        // One left open when its component goes: the component releases
        // the buffers, which closes the dialog, and the host still hears
        // the end of it.
        SeenByCallback.clear();
        // The same component can open a dialog again, since its earlier binding and buffers are
        // gone. This one is left unanswered until the scope ends.
        QVERIFY(first.Execute());
        QCOMPARE(ravlo::detail::boundCallbackCount(), boundBefore + 1);
    }
    // The buffers are released before the dialog reports, so its QDM_FREEMEM names none. The
    // binding is then found by the mark its QDM_CLOSING left; without that the last message would
    // not reach the host.
    QCOMPARE(messagesOf(SeenByCallback),
             (QList<UINT>{QDM_WINDOW_HANDLE, QDM_CLOSING, QDM_FREEMEM}));
    QVERIFY(!SeenByCallback.back().BuffersNamed);
    QCOMPARE(ravlo::detail::boundCallbackCount(), boundBefore);
    QTRY_VERIFY(TDialogDriver::VisibleFileDialog() == nullptr);
}

void TComponentTest::ravloDemoEdition() {
    {
        TLibraryAbsent absent;
        TQuilletDialog dialog(nullptr, qdeRavloDemo);
        TDialogDriver watcher([](QDialog& shownDialog) { shownDialog.reject(); });
        // Unlike the tester's edition, this one creates no dialogs of its own, so a missing
        // library simply gives false.
        QVERIFY(!dialog.Execute()); // no fallback dialogs
        QVERIFY(!watcher.Acted());
        QCOMPARE(TDialogDriver::VisibleDialog(), nullptr);
    }
    TFixtureFolder folder;
    TQuilletDialog dialog(nullptr, qdeRavloDemo);
    QCOMPARE(dialog.Edition(), qdeRavloDemo);
    dialog.SetMaxFiles(1);
    dialog.SetDialogGUID(QStringLiteral("{3609D8D6-C12B-44B2-B353-C8EC7A26C11D}"));
    dialog.SetOptions({ofNoClose, ofIntegrate, ofStayOnTop});
    QCOMPARE(dialog.Options(), TOpenOptions{ofNoClose}); // that edition's options end at ofNoClose
    dialog.SetOptions({});
    // The library is bound here, yet the answer is false: this edition refuses before it looks at
    // the entry point.
    QVERIFY(!dialog.ShowSettings());

    auto* accept = AcceptNext(this, {folder.Path("song.mp3")});
    QVERIFY(dialog.Execute());
    delete accept;
    QCOMPARE(dialog.FileName(), folder.Path("song.mp3"));
    // In this edition ParseResults does not write the count back.
    QCOMPARE(dialog.Results().FileCount, 1); // what the library wrote, untouched

    // A cancel keeps the last Files and FilterIndex.
    dialog.SetFilterIndex(5);
    auto* reject = RejectNext(this);
    QVERIFY(!dialog.Execute());
    delete reject;
    // SetFilterIndex wrote 5 to the results too, and this edition does not reset that to -1 or
    // empty Files when a call starts, so both outlast the cancel.
    QCOMPARE(dialog.FilterIndex(), 5);
    QCOMPARE(dialog.Files(), QStringList{folder.Path("song.mp3")});
}
