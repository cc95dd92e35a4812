// SPDX-License-Identifier: MIT

#pragma once

// Fixtures shared by the library and component tests: a folder of files to
// choose from, caller-owned result buffers, the tester's filter, the loaded
// library's entry points and a recording host callback.

#include "dialogrecords/QuilletDialogsTypes.h"
#include "dialogs/QuilletDialogsLibrary.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <vector>

inline constexpr char TesterFilter[] =
    "Text files (*.txt)|*.txt|Picture files (*.jpg,*.bmp,*.png)|*.jpg;*.bmp;*.png|"
    "Audio files (*.mp3,*.flac)|*.mp3;*.flac|All files|*.*";

// A folder with a few empty files and one sub-folder to choose from.
struct TFixtureFolder {
    TFixtureFolder() {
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
    explicit TOwnBuffers(std::size_t nameSize = 7800, std::size_t listSize = 7800) {
        results.FileName = static_cast<char*>(std::calloc(nameSize, 1));
        results.FileNameSize = static_cast<std::int64_t>(nameSize);
        results.Files = static_cast<char*>(std::calloc(listSize, 1));
        results.FilesSize = static_cast<std::int64_t>(listSize);
        results.FilterIndex = -1;
    }
    ~TOwnBuffers() {
        std::free(results.FileName);
        std::free(results.Files);
    }
    TOwnBuffers(const TOwnBuffers&) = delete;
    TOwnBuffers& operator=(const TOwnBuffers&) = delete;
    TOpenDialogResults results{};
};

TOpenDialogParams openParams(const QByteArray& fileName);

// The library as the programs load it; nullptr when it is not found.
TQuilletDialogsLibrary* testLibrary();
void* entryPoint(const char* name); // fails the run when missing

template <typename Function> Function Entry(const char* name) {
    return reinterpret_cast<Function>(entryPoint(name));
}

// What recordingCallback saw, in order. It frees the host's buffers on
// QDM_FREEMEM, as a host on the library route does.
struct TSeenMessage {
    UINT Msg;
    QString FileName;
    bool BuffersNamed;
};
extern std::vector<TSeenMessage> SeenByCallback;
LRESULT recordingCallback(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
QList<UINT> messagesOf(const std::vector<TSeenMessage>& seen);
