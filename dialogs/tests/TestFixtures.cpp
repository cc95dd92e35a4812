// SPDX-License-Identifier: MIT

#include "TestFixtures.h"

#include <QtGlobal>
#include <memory>

// Gives the tests one shared library instance, its entry points, basic open parameters and a host
// callback that logs messages. Calls go out through entryPoint, and messages come back through
// recordingCallback into this list. Nothing here empties it, so a test that counts messages must
// clear it first.
std::vector<TSeenMessage> SeenByCallback;

TOpenDialogParams openParams(const QByteArray& fileName) {
    TOpenDialogParams params{};
    // Points into the caller's array, which must outlive the use of the returned parameters.
    params.FileName = fileName.constData();
    params.Filter = TesterFilter;
    params.FilterIndex = 0;
    return params;
}

TQuilletDialogsLibrary* testLibrary() {
    // Loading is tried once, on the first call; a null result is kept as well.
    static const std::unique_ptr<TQuilletDialogsLibrary> library = TQuilletDialogsLibrary::Load();
    return library.get();
}

void* entryPoint(const char* name) {
    void* function = testLibrary() == nullptr ? nullptr : testLibrary()->Resolve(name);
    if (function == nullptr) {
        // Ends the process, so callers never receive null.
        qFatal("entry point %s missing", name);
    }
    return function;
}

LRESULT recordingCallback(HWND, UINT msg, WPARAM wParam, LPARAM) {
    auto* results = reinterpret_cast<TOpenDialogResults*>(wParam);
    TSeenMessage seen{msg, {}, false};
    if ((msg == QDM_RESULTS || msg == QDM_FREEMEM) && results != nullptr) {
        seen.BuffersNamed = results->FileName != nullptr;
        if (msg == QDM_RESULTS && results->FileName != nullptr) {
            // Copies the text, since the buffer is freed on QDM_FREEMEM.
            seen.FileName = QString::fromUtf8(results->FileName);
        }
        if (msg == QDM_FREEMEM) {
            std::free(results->FileName);
            std::free(results->Files);
        }
    }
    SeenByCallback.push_back(seen);
    return 0;
}

QList<UINT> messagesOf(const std::vector<TSeenMessage>& seen) {
    QList<UINT> messages;
    for (const TSeenMessage& message : seen) {
        messages << message.Msg;
    }
    return messages;
}
