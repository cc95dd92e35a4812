#include <QAbstractItemView>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "DialogDriver.h"
#include "TestClasses.h"
#include "dialogs/GuidText.h"
#include "dialogs/QuilletDialogsLibrary.h"
#include "dialogs/QuilletDialogsTypes.h"
#include "qtplatform/FileDialogSetup.h"
#include "qtplatform/WindowMessages.h"

namespace {

std::unique_ptr<TQuilletDialogsLibrary> Library;

template <typename Function>
Function Entry(const char* name)
{
    auto function = Library->Resolve<Function>(name);
    if (function == nullptr) {
        qFatal("entry point %s missing", name);
    }
    return function;
}

const char TesterFilter[] = "Text files (*.txt)|*.txt|Picture files (*.jpg,*.bmp,*.png)|*.jpg;*.bmp;*.png|"
                            "Audio files (*.mp3,*.flac)|*.mp3;*.flac|All files|*.*";

// A folder with a few empty files to choose from.
struct TFixtureFolder {
    TFixtureFolder()
    {
        for (const char* name : {"a.txt", "b.txt", "song.mp3"}) {
            QFile file(Path(name));
            file.open(QIODevice::WriteOnly);
        }
        QDir(dir.path()).mkdir(QStringLiteral("Music"));
    }
    QString Path(const char* name) const { return dir.path() + u'/' + QString::fromLatin1(name); }
    QTemporaryDir dir;
};

// Caller-owned buffers, as the tester's own route allocates them.
struct TOwnBuffers {
    explicit TOwnBuffers(std::size_t nameSize = 7800, std::size_t listSize = 7800)
    {
        results.FileName = static_cast<char*>(std::calloc(nameSize, 1));
        results.FileNameSize = static_cast<std::int64_t>(nameSize);
        results.Files = static_cast<char*>(std::calloc(listSize, 1));
        results.FilesSize = static_cast<std::int64_t>(listSize);
        results.FilterIndex = -1;
    }
    ~TOwnBuffers()
    {
        std::free(results.FileName);
        std::free(results.Files);
    }
    TOpenDialogResults results{};
};

TOpenDialogParams OpenParams(const QByteArray& fileName)
{
    TOpenDialogParams params{};
    params.FileName = fileName.constData();
    params.Filter = TesterFilter;
    params.FilterIndex = 0;
    return params;
}

// What the host callback saw, in order.
struct TSeenMessage {
    UINT Msg;
    QString FileName;
    bool BuffersNamed;
};
std::vector<TSeenMessage> SeenByCallback;

LRESULT RecordingCallback(HWND, UINT msg, WPARAM wParam, LPARAM)
{
    auto* results = reinterpret_cast<TOpenDialogResults*>(wParam);
    TSeenMessage seen{msg, {}, false};
    if ((msg == QDM_RESULTS || msg == QDM_FREEMEM) && results != nullptr) {
        seen.BuffersNamed = results->FileName != nullptr;
        if (msg == QDM_RESULTS && results->FileName != nullptr) {
            seen.FileName = QString::fromUtf8(results->FileName);
        }
        if (msg == QDM_FREEMEM) {
            // The host's own buffers: released by the host, as the library asks.
            std::free(results->FileName);
            std::free(results->Files);
        }
    }
    SeenByCallback.push_back(seen);
    return 0;
}

QList<UINT> MessagesOf(const std::vector<TSeenMessage>& seen)
{
    QList<UINT> messages;
    for (const TSeenMessage& message : seen) {
        messages << message.Msg;
    }
    return messages;
}

} // namespace

void TLibraryTest::initTestCase()
{
    Library = TQuilletDialogsLibrary::Load();
    QVERIFY2(Library != nullptr, "libQuilletDialogs.so not found beside bin/");
}

void TLibraryTest::everyEntryPointIsExported()
{
    for (const char* name :
         {"QuilletDialogs_OpenDialog", "QuilletDialogs_SaveDialog", "QuilletDialogs_FolderDialog",
          "QuilletDialogs_SettingsWindow", "QuilletDialogs_InitTOpenDialogParams",
          "QuilletDialogs_FreeTOpenDialogParams", "QuilletDialogs_InitTOpenDialogResults",
          "QuilletDialogs_FreeTOpenDialogResults", "QuilletDialogs_GetOpenFileNameA",
          "QuilletDialogs_GetOpenFileNameW", "QuilletDialogs_GetSaveFileNameA", "QuilletDialogs_GetSaveFileNameW"}) {
        QVERIFY2(Library->Resolve(name) != nullptr, name);
    }
    // Only the entry points: the library's insides stay its own.
    QVERIFY(Library->Resolve("_Z17ApplyFileDialogSetupR11QFileDialogRK16TFileDialogSetup") == nullptr);

    TOpenDialogParams params{};
    params.Filter = TesterFilter;
    params.FilterIndex = 7;
    QVERIFY(Entry<TQuilletDialogs_InitTOpenDialogParams>("QuilletDialogs_InitTOpenDialogParams")(&params));
    QCOMPARE(params.Filter, nullptr);
    QCOMPARE(params.FilterIndex, 0);
    QVERIFY(Entry<TQuilletDialogs_FreeTOpenDialogParams>("QuilletDialogs_FreeTOpenDialogParams")(&params));
}

void TLibraryTest::initAndFreeResults()
{
    const auto init = Entry<TQuilletDialogs_InitTOpenDialogResults>("QuilletDialogs_InitTOpenDialogResults");
    const auto release = Entry<TQuilletDialogs_FreeTOpenDialogResults>("QuilletDialogs_FreeTOpenDialogResults");
    TOpenDialogResults results{};
    QVERIFY(init(&results, 100));
    QVERIFY(results.FileName != nullptr && results.Files != nullptr);
    QCOMPARE(results.FileNameSize, std::int64_t{7800});
    QCOMPARE(results.FilesSize, std::int64_t{780000});
    QCOMPARE(results.Files[0], '\0');
    QVERIFY(release(&results));
    QCOMPARE(results.FileName, nullptr);
    QCOMPARE(results.FilesSize, std::int64_t{0});
    QVERIFY(release(&results)); // released twice: harmless

    QVERIFY(!init(&results, 0));
    QVERIFY(!init(&results, -1));
    QVERIFY(!init(&results, std::int64_t{1} << 40)); // no multi-terabyte allocation on request
    QVERIFY(!init(nullptr, 1));
}

void TLibraryTest::modalOpenConfirmed()
{
    TFixtureFolder folder;
    TOwnBuffers buffers;
    const QByteArray initial = folder.Path("a.txt").toUtf8();
    TOpenDialogParams params = OpenParams(initial);
    params.FilterIndex = 2;
    params.Options = TOpenOptions{ofFileMustExist}.ToBits();
    const QByteArray title = QByteArrayLiteral("Choose one");
    params.Title = title.constData();

    int shownFilter = -2;
    QString shownTitle;
    TDialogDriver driver([&](QDialog& dialog) {
        auto& fileDialog = static_cast<QFileDialog&>(dialog);
        shownFilter = SelectedFilterIndex(fileDialog);
        shownTitle = fileDialog.windowTitle();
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
    QCOMPARE(buffers.results.Files[std::strlen(buffers.results.Files) + 1], '\0');
    QCOMPARE(buffers.results.FileCount, 1);
    QCOMPARE(buffers.results.FilterIndex, 0);
}

void TLibraryTest::modalOpenCancelled()
{
    TOwnBuffers buffers;
    buffers.results.Success = 1; // stale from an earlier call
    std::strcpy(buffers.results.FileName, "untouched");
    TDialogDriver driver([](QDialog& dialog) { dialog.reject(); });
    const auto open = Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog");
    QCOMPARE(open(OpenParams({}), &buffers.results), 0);
    QVERIFY(driver.Acted());
    QCOMPARE(buffers.results.Success, 0);
    QCOMPARE(buffers.results.FilterIndex, -1); // nothing written
    QCOMPARE(QString::fromUtf8(buffers.results.FileName), QStringLiteral("untouched"));
}

void TLibraryTest::modalResultWithTooSmallBuffers()
{
    TFixtureFolder folder;
    const QString chosen = folder.Path("a.txt");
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
    QVERIFY(open(OpenParams({}), &results) != 0);
    delete driver;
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

void TLibraryTest::folderDialog()
{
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

void TLibraryTest::saveDialogAddsDefaultExt()
{
    TFixtureFolder folder;
    TOwnBuffers buffers;
    TOpenDialogParams params = OpenParams({});
    params.DefaultExt = "mp3";
    bool saving = false;
    TDialogDriver driver([&](QDialog& dialog) {
        auto& fileDialog = static_cast<QFileDialog&>(dialog);
        saving = fileDialog.acceptMode() == QFileDialog::AcceptSave;
        TDialogDriver::AcceptNames(fileDialog, {folder.Path("new")});
    });
    QVERIFY(Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_SaveDialog")(params, &buffers.results) != 0);
    QVERIFY(saving);
    QCOMPARE(QString::fromUtf8(buffers.results.FileName), folder.Path("new.mp3"));
}

void TLibraryTest::modalNoCloseNeverSendsFreeMem()
{
    // A modal caller frees its buffers when the call returns; a QDM_FREEMEM
    // on top would have its callback free them twice.
    TFixtureFolder folder;
    TOwnBuffers buffers;
    QWidget form;
    form.show();
    TOpenDialogParams params = OpenParams({});
    params.Options = TOpenOptions{ofNoClose}.ToBits();
    params.ParentWindow = WindowHandleOf(&form);
    params.Callback = RecordingCallback;
    SeenByCallback.clear();
    TDialogDriver driver([&](QDialog& dialog) {
        auto& fileDialog = static_cast<QFileDialog&>(dialog);
        TDialogDriver::AcceptNames(fileDialog, {folder.Path("a.txt")});
        TDialogDriver::AcceptNames(fileDialog, {folder.Path("b.txt")});
        QVERIFY(fileDialog.isVisible());
        fileDialog.reject();
    });
    QVERIFY(Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog")(params, &buffers.results) != 0);
    QCOMPARE(MessagesOf(SeenByCallback), (QList<UINT>{QDM_WINDOW_HANDLE, QDM_RESULTS, QDM_RESULTS, QDM_CLOSING}));
    QCOMPARE(buffers.results.Success, 1);
    QCOMPARE(QString::fromUtf8(buffers.results.FileName), folder.Path("b.txt"));
}

void TLibraryTest::comdlgOpenMultiSelect_data()
{
    QTest::addColumn<bool>("wide");
    QTest::newRow("A") << false;
    QTest::newRow("W") << true;
}

void TLibraryTest::comdlgOpenMultiSelect()
{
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
        const std::u16string filter = QString::fromLatin1(TesterFilter).toStdU16String();
        OPENFILENAMEW ofn{};
        ofn.lStructSize = OPENFILENAME_SIZE_WIN32; // what Windows code passes literally
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = capacity;
        ofn.lpstrFilter = filter.c_str();
        ofn.nFilterIndex = 2;
        ofn.Flags = OFN_ALLOWMULTISELECT;
        QCOMPARE(Entry<TQuilletDialogs_GetFileNameW>("QuilletDialogs_GetOpenFileNameW")(&ofn), 1);
        for (const char16_t* at = file.data(); *at != u'\0'; at += std::char_traits<char16_t>::length(at) + 1) {
            returned << QString::fromUtf16(at);
        }
        filterIndexOut = ofn.nFilterIndex;
    } else {
        std::vector<char> file(capacity, '\0');
        // comdlg32's own form: zero-separated pairs, ended by an empty string.
        const char filter[] = "Text files\0*.txt\0Pictures\0*.jpg;*.png\0Audio\0*.mp3\0All files\0*.*\0";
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
        QCOMPARE(ofn.nFileOffset, static_cast<std::uint16_t>(folder.dir.path().size() + 1));
    }
    QCOMPARE(shownFilter, 1); // one-based 2 is the second filter
    QVERIFY(multi);
    QCOMPARE(returned, chosen);
    QCOMPARE(filterIndexOut, 4u);
}

void TLibraryTest::comdlgTooSmallBufferFails()
{
    TFixtureFolder folder;
    std::vector<char> file(8 + 16, 'x');
    file[0] = '\0';
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = 8;
    auto* driver = AcceptNext(this, {folder.Path("a.txt")});
    QCOMPARE(Entry<TQuilletDialogs_GetFileNameA>("QuilletDialogs_GetOpenFileNameA")(&ofn), 0);
    delete driver;
    QCOMPARE(file[0], '\0');
    for (std::size_t i = 8; i < file.size(); ++i) {
        QCOMPARE(file[i], 'x');
    }
    // A record of a size the library does not know is refused unseen.
    ofn.lStructSize = 60;
    QCOMPARE(Entry<TQuilletDialogs_GetFileNameA>("QuilletDialogs_GetSaveFileNameA")(&ofn), 0);
    QVERIFY(TDialogDriver::VisibleFileDialog() == nullptr);
}

void TLibraryTest::nonModalReportsThroughCallbackAndMessages()
{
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
    results.FileName = static_cast<char*>(std::calloc(7800, 1));
    results.FileNameSize = 7800;
    results.Files = static_cast<char*>(std::calloc(7800, 1));
    results.FilesSize = 7800;
    {
        TOpenDialogParams params = OpenParams({});
        params.Options = TOpenOptions{ofNotModal, ofNoClose}.ToBits();
        params.ParentWindow = WindowHandleOf(&form);
        params.Callback = RecordingCallback;
        TOpenDialogResults callersCopy = results;
        QVERIFY(Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog")(params, &callersCopy) != 0);
        std::memset(&callersCopy, 0xEE, sizeof callersCopy); // gone, as a stack record would be
    }
    QFileDialog* dialog = TDialogDriver::VisibleFileDialog();
    QVERIFY(dialog != nullptr);
    QVERIFY(!dialog->isModal());
    QCOMPARE(MessagesOf(SeenByCallback), QList<UINT>{QDM_WINDOW_HANDLE});

    // ofNoClose: two confirmations, each reported, the dialog still open.
    TDialogDriver::AcceptNames(*dialog, {folder.Path("a.txt")});
    TDialogDriver::AcceptNames(*dialog, {folder.Path("b.txt")});
    QVERIFY(dialog->isVisible());
    QCOMPARE(MessagesOf(SeenByCallback), (QList<UINT>{QDM_WINDOW_HANDLE, QDM_RESULTS, QDM_RESULTS}));
    QCOMPARE(SeenByCallback[1].FileName, folder.Path("a.txt"));
    QCOMPARE(SeenByCallback[2].FileName, folder.Path("b.txt"));

    dialog->reject();
    QCOMPARE(MessagesOf(SeenByCallback),
             (QList<UINT>{QDM_WINDOW_HANDLE, QDM_RESULTS, QDM_RESULTS, QDM_CLOSING, QDM_FREEMEM}));
    QVERIFY(SeenByCallback.back().BuffersNamed); // the host's buffers, freed by the callback
    QTRY_COMPARE(posted, (QList<UINT>{QDM_WINDOW_HANDLE, QDM_RESULTS, QDM_RESULTS, QDM_CLOSING, QDM_FREEMEM}));
    QTRY_VERIFY(TDialogDriver::VisibleFileDialog() == nullptr);
}

void TLibraryTest::integratedDialogLivesInHostPanel()
{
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
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);
    layout->addWidget(panel, 1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    SeenByCallback.clear();

    TOwnBuffers buffers;
    const QByteArray initialDir = folder.dir.path().toUtf8();
    TOpenDialogParams params = OpenParams({});
    params.InitialDir = initialDir.constData();
    params.FilterIndex = 3; // all files, so the folder shows its content
    params.Options = TOpenOptions{ofNotModal, ofIntegrate}.ToBits();
    params.ParentWindow = WindowHandleOf(panel);
    params.Callback = RecordingCallback;
    TOpenDialogResults record = buffers.results;
    QVERIFY(Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog")(params, &record) != 0);

    QFileDialog* dialog = TDialogDriver::VisibleFileDialog();
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->parentWidget(), panel);
    QVERIFY(!dialog->isWindow());
    QCOMPARE(dialog->geometry(), panel->contentsRect());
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
    const QByteArray target = qgetenv("DIALOGS_SCREENSHOT");
    if (!target.isEmpty()) {
        QVERIFY(shot.save(QString::fromLocal8Bit(target)));
    }

    // Closing it hands the buffers back; the host frees them in its callback,
    // so the fixture must not.
    dialog->reject();
    QCOMPARE(MessagesOf(SeenByCallback).back(), QDM_FREEMEM);
    buffers.results.FileName = nullptr;
    buffers.results.Files = nullptr;
}

void TLibraryTest::settingsWindowStoresPlaces()
{
    const auto settingsWindow = Entry<TQuilletDialogs_SettingsWindow>("QuilletDialogs_SettingsWindow");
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
    Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog")(OpenParams({}), &buffers.results);
    QCOMPARE(sidebar, QList<QUrl>{QUrl::fromLocalFile(QDir::tempPath())});

    // Cancel changes nothing, and is still a successful call.
    TDialogDriver canceller(
        [](QDialog& window) {
            window.findChild<QListWidget*>(QStringLiteral("ListPlaces"))->clear();
            window.reject();
        },
        QStringLiteral("QuilletDialogsSettings"));
    QVERIFY(settingsWindow() != 0);
    TDialogDriver again([&sidebar](QDialog& dialog) {
        sidebar = static_cast<QFileDialog&>(dialog).sidebarUrls();
        dialog.reject();
    });
    Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog")(OpenParams({}), &buffers.results);
    QCOMPARE(sidebar.size(), 1);
}

void TLibraryTest::rememberedFolderPerDialog()
{
    TFixtureFolder first;
    TFixtureFolder second;
    const auto open = Entry<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog");
    TOwnBuffers buffers;
    const auto confirmIn = [&](const char* guid, const TFixtureFolder& folder) {
        TOpenDialogParams params = OpenParams({});
        params.DialogGUID = StringToGuid(guid);
        auto* driver = AcceptNext(this, {folder.Path("song.mp3")});
        open(params, &buffers.results);
        delete driver;
    };
    const auto directoryShown = [&](const char* guid) {
        TOpenDialogParams params = OpenParams({});
        params.DialogGUID = StringToGuid(guid);
        QString shown;
        TDialogDriver reader([&shown](QDialog& dialog) {
            shown = static_cast<QFileDialog&>(dialog).directory().absolutePath();
            dialog.reject();
        });
        open(params, &buffers.results);
        return shown;
    };
    const char* openGuid = "{54F52A9C-F2ED-4BF7-B90E-0831BABA3093}";
    const char* saveGuid = "{54F52A9D-F2ED-4BF7-B90E-0831BABA3093}";
    confirmIn(openGuid, first);
    confirmIn(saveGuid, second);
    QCOMPARE(directoryShown(openGuid), QDir(first.dir.path()).absolutePath());
    QCOMPARE(directoryShown(saveGuid), QDir(second.dir.path()).absolutePath());
}
