// SPDX-License-Identifier: MIT
//
// The library with a host: non-modal and integrated dialogs reporting
// through the callback and posted messages, the settings window and the
// folders it remembers.

#include "TestClasses.h"
#include "TestFixtures.h"
#include "dialogrecords/GuidText.h"
#include "qtplatform/WindowMessages.h"
#include "testsupport/DialogDriver.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>
#include <cstring>

// Calls the library's entry points as a host would and checks what comes back and when. A blocking
// call needs its TDialogDriver set up beforehand; a non-modal dialog is looked up after the call
// has returned. Replies arrive through the result record, through recordingCallback and as
// messages posted to the parent window. The callback appends to the shared SeenByCallback, so
// tests that read it clear it before opening. The last two tests follow state that outlives a
// dialog: the stored places and the folder kept per GUID.
void TLibraryTest::modalNoCloseNeverSendsFreeMem() {
    // A modal caller frees its buffers when the call returns; a QDM_FREEMEM
    // on top would have its callback free them twice.
    TFixtureFolder folder;
    TOwnBuffers buffers;
    QWidget form;
    form.show();
    TOpenDialogParams params = openParams({});
    params.Options = TOpenOptions{ofNoClose}.ToBits();
    params.ParentWindow = WindowHandleOf(&form);
    params.Callback = recordingCallback;
    SeenByCallback.clear();
    TDialogDriver driver([&](QDialog& dialog) {
        auto& fileDialog = static_cast<QFileDialog&>(dialog);
        TDialogDriver::AcceptNames(fileDialog, {folder.Path("a.txt")});
        TDialogDriver::AcceptNames(fileDialog, {folder.Path("b.txt")});
        // With ofNoClose an accepted name is reported but the dialog stays up, so the reject below
        // is what lets the blocking call return.
        QVERIFY(fileDialog.isVisible());
        fileDialog.reject();
    });
    QVERIFY(Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog")(params,
                                                                           &buffers.results) != 0);
    QCOMPARE(messagesOf(SeenByCallback),
             (QList<UINT>{QDM_WINDOW_HANDLE, QDM_RESULTS, QDM_RESULTS, QDM_CLOSING}));
    // Ending on a reject does not undo the confirmations: the call still answers nonzero, Success
    // stays 1, and the buffers hold the later name, b.txt having replaced a.txt.
    QCOMPARE(buffers.results.Success, 1);
    QCOMPARE(QString::fromUtf8(buffers.results.FileName), folder.Path("b.txt"));
}

void TLibraryTest::nonModalReportsThroughCallbackAndMessages() {
    TFixtureFolder folder;
    QWidget form;
    form.resize(400, 300);
    form.show();
    QList<UINT> posted;
    new TWindowProcFilter(&form, [&posted](const TWindowMessage& message) {
        posted << message.Msg;
        return true;
    });
    SeenByCallback.clear();

    // The host allocates, then lets go of its record: only the buffers stay.
    TOpenDialogResults results{};
    // Allocated by hand rather than with TOwnBuffers, because the callback frees these two buffers
    // at QDM_FREEMEM and a fixture that also owned them would free them again.
    results.FileName = static_cast<char*>(std::calloc(7800, 1));
    results.FileNameSize = 7800;
    results.Files = static_cast<char*>(std::calloc(7800, 1));
    results.FilesSize = 7800;
    {
        TOpenDialogParams params = openParams({});
        params.Options = TOpenOptions{ofNotModal, ofNoClose}.ToBits();
        params.ParentWindow = WindowHandleOf(&form);
        params.Callback = recordingCallback;
        // The copy shares the two buffer pointers with results but is a separate record. Once it
        // is filled with 0xEE, a library still reading the caller's record, instead of pointers it
        // took over, would go wrong in the checks below.
        TOpenDialogResults callersCopy = results;
        QVERIFY(Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog")(params,
                                                                               &callersCopy) != 0);
        std::memset(&callersCopy, 0xEE, sizeof callersCopy); // gone, as a stack record would be
    }
    QFileDialog* dialog = TDialogDriver::VisibleFileDialog();
    QVERIFY(dialog != nullptr);
    QVERIFY(!dialog->isModal());
    QCOMPARE(messagesOf(SeenByCallback), QList<UINT>{QDM_WINDOW_HANDLE});

    // ofNoClose: two confirmations, each reported, the dialog still open.
    TDialogDriver::AcceptNames(*dialog, {folder.Path("a.txt")});
    TDialogDriver::AcceptNames(*dialog, {folder.Path("b.txt")});
    QVERIFY(dialog->isVisible());
    QCOMPARE(messagesOf(SeenByCallback),
             (QList<UINT>{QDM_WINDOW_HANDLE, QDM_RESULTS, QDM_RESULTS}));
    QCOMPARE(SeenByCallback[1].FileName, folder.Path("a.txt"));
    QCOMPARE(SeenByCallback[2].FileName, folder.Path("b.txt"));

    dialog->reject();
    QCOMPARE(messagesOf(SeenByCallback),
             (QList<UINT>{QDM_WINDOW_HANDLE, QDM_RESULTS, QDM_RESULTS, QDM_CLOSING, QDM_FREEMEM}));
    QVERIFY(SeenByCallback.back().BuffersNamed); // the host's buffers, freed by the callback
    // The callback list is complete as soon as reject returns, whereas posted messages wait for
    // the event loop. QTRY_COMPARE keeps that loop running until the same five have arrived in the
    // same order.
    QTRY_COMPARE(posted, (QList<UINT>{QDM_WINDOW_HANDLE, QDM_RESULTS, QDM_RESULTS, QDM_CLOSING,
                                      QDM_FREEMEM}));
    QTRY_VERIFY(TDialogDriver::VisibleFileDialog() == nullptr);
}

void TLibraryTest::integratedDialogLivesInHostPanel() {
    // A host laid out like the tester's window: inputs on top, the parent
    // panel with its lowered bevel below.
    TFixtureFolder folder;
    QWidget form;
    form.setWindowTitle(QStringLiteral("Quillet Dialogs Tester"));
    form.resize(697, 600);
    auto* layout = new QVBoxLayout(&form);
    auto* inputs = new QHBoxLayout;
    inputs->addWidget(new QLabel(QStringLiteral("Max. files:"), &form));
    inputs->addWidget(new QLineEdit(QStringLiteral("100"), &form));
    inputs->addWidget(new QLabel(QStringLiteral("Filter Index:"), &form));
    inputs->addWidget(new QLineEdit(QStringLiteral("2"), &form));
    for (const char* option : {"ofNotModal", "ofIntegrate"}) {
        auto* box = new QCheckBox(QString::fromLatin1(option), &form);
        box->setChecked(true); // the request below
        inputs->addWidget(box);
    }
    layout->addLayout(inputs);
    layout->addWidget(new QLineEdit(folder.Path("a.txt"), &form));
    auto* panel = new QFrame(&form);
    panel->setObjectName(QStringLiteral("PanelParent"));
    // The sunken panel of width 2 insets contentsRect by 2 pixels on each side, so the geometry
    // checks below also prove that the dialog leaves the bevel uncovered.
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);
    layout->addWidget(panel, 1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    SeenByCallback.clear();

    TOwnBuffers buffers;
    const QByteArray initialDir = folder.dir.path().toUtf8();
    TOpenDialogParams params = openParams({});
    params.InitialDir = initialDir.constData();
    params.FilterIndex = 3; // all files, so the folder shows its content
    params.Options = TOpenOptions{ofNotModal, ofIntegrate}.ToBits();
    params.ParentWindow = WindowHandleOf(panel);
    params.Callback = recordingCallback;
    // Only this copy goes to the library. The fixture's own record keeps the same pointers, which
    // is why they are set to null by hand at the end.
    TOpenDialogResults record = buffers.results;
    QVERIFY(Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog")(params, &record) != 0);

    QFileDialog* dialog = TDialogDriver::VisibleFileDialog();
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->parentWidget(), panel);
    QVERIFY(!dialog->isWindow());
    QCOMPARE(dialog->geometry(), panel->contentsRect());
    // Grown and then shrunk again, since the dialog has to follow the panel both ways. The new
    // sizes come in with later events, hence the retries.
    form.resize(820, 640);
    QTRY_COMPARE(dialog->geometry(), panel->contentsRect());
    form.resize(697, 600);
    QTRY_COMPARE(dialog->geometry(), panel->contentsRect());

    // The folder is listed once Qt's file model has read it.
    auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    QVERIFY(list != nullptr);
    QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 4);
    QTest::qWait(100);
    const QImage shot = form.grab().toImage();
    QVERIFY(!shot.isNull());
    // The picture is saved only when DIALOGS_SCREENSHOT names a file, and Qt takes the image
    // format from its suffix.
    const QByteArray target = qgetenv("DIALOGS_SCREENSHOT");
    if (!target.isEmpty()) {
        QVERIFY(shot.save(QString::fromLocal8Bit(target)));
    }

    // Closing it hands the buffers back; the host frees them in its callback,
    // so the fixture must not.
    dialog->reject();
    QCOMPARE(messagesOf(SeenByCallback).back(), QDM_FREEMEM);
    buffers.results.FileName = nullptr;
    buffers.results.Files = nullptr;
}

void TLibraryTest::settingsWindowStoresPlaces() {
    const auto settingsWindow =
        Entry<TQuilletDialogs_SettingsWindow>("QuilletDialogs_SettingsWindow");
    TDialogDriver driver(
        [](QDialog& window) {
            window.findChild<QListWidget*>(QStringLiteral("ListPlaces"))->addItem(QDir::tempPath());
            window.accept();
        },
        QStringLiteral("QuilletDialogsSettings"));
    QVERIFY(settingsWindow() != 0);
    QVERIFY(driver.Acted());

    // The place is in the sidebar of the next dialog.
    QList<QUrl> sidebar;
    TDialogDriver reader([&sidebar](QDialog& dialog) {
        sidebar = static_cast<QFileDialog&>(dialog).sidebarUrls();
        dialog.reject();
    });
    TOwnBuffers buffers;
    Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog")(openParams({}),
                                                                   &buffers.results);
    // An exact match: the stored places replace Qt's default sidebar entries rather than joining
    // them, and the places list must have been empty before this test.
    QCOMPARE(sidebar, QList<QUrl>{QUrl::fromLocalFile(QDir::tempPath())});

    // Cancel changes nothing, and is still a successful call.
    TDialogDriver canceller(
        [](QDialog& window) {
            // Cleared before the reject, so that a window storing its list on cancel would lose
            // the place and show up in the sidebar count below.
            window.findChild<QListWidget*>(QStringLiteral("ListPlaces"))->clear();
            window.reject();
        },
        QStringLiteral("QuilletDialogsSettings"));
    QVERIFY(settingsWindow() != 0);
    TDialogDriver again([&sidebar](QDialog& dialog) {
        sidebar = static_cast<QFileDialog&>(dialog).sidebarUrls();
        dialog.reject();
    });
    Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog")(openParams({}),
                                                                   &buffers.results);
    QCOMPARE(sidebar.size(), 1);
}

void TLibraryTest::rememberedFolderPerDialog() {
    TFixtureFolder first;
    TFixtureFolder second;
    const auto open = Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog");
    TOwnBuffers buffers;
    const auto confirmIn = [&](const char* guid, const TFixtureFolder& folder) {
        TOpenDialogParams params = openParams({});
        params.DialogGUID = StringToGuid(guid);
        auto* driver = AcceptNext(this, {folder.Path("song.mp3")});
        open(params, &buffers.results);
        // Deleted after its one call, so that no driver is left over when the next dialog opens.
        delete driver;
    };
    const auto directoryShown = [&](const char* guid) {
        TOpenDialogParams params = openParams({});
        params.DialogGUID = StringToGuid(guid);
        QString shown;
        TDialogDriver reader([&shown](QDialog& dialog) {
            shown = static_cast<QFileDialog&>(dialog).directory().absolutePath();
            // Rejected, so that looking up the folder does not itself confirm one.
            dialog.reject();
        });
        open(params, &buffers.results);
        return shown;
    };
    const char* openGuid = "{54F52A9C-F2ED-4BF7-B90E-0831BABA3093}";
    // Differs from openGuid in one digit, 9D against 9C, so comparing just part of a GUID could
    // mix the two up.
    const char* saveGuid = "{54F52A9D-F2ED-4BF7-B90E-0831BABA3093}";
    // Both confirmations come before either lookup. With one folder shared by all dialogs, the
    // second would overwrite the first and openGuid would show the wrong one.
    confirmIn(openGuid, first);
    confirmIn(saveGuid, second);
    QCOMPARE(directoryShown(openGuid), QDir(first.dir.path()).absolutePath());
    QCOMPARE(directoryShown(saveGuid), QDir(second.dir.path()).absolutePath());
}
