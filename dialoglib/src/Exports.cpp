// SPDX-License-Identifier: MIT
//
// The library's C entry points. Each one catches everything at its door: no
// exception crosses into a caller that may not be C++.
//
// Every dialog call runs on the host's GUI thread, inside the host's
// QApplication (this library is loaded into a Qt program); without one, or
// from another thread, a call fails rather than show anything.

#include "ComdlgRoute.h"
#include "DialogSession.h"
#include "SettingsWindow.h"
#include "qtplatform/WindowStacking.h"

#include <QApplication>
#include <QThread>
#include <cstdlib>

#define QUILLET_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

bool onGuiThread() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app != nullptr && QThread::currentThread() == app->thread();
}

std::int32_t showDialog(const TOpenDialogParams& params, TOpenDialogResults* results,
                        TQLDialogType kind) {
    if (results == nullptr) {
        return 0;
    }
    // Cleared before anything can fail: a caller that reads Success rather
    // than the answer must not find an earlier call's confirmation.
    results->Success = 0;
    if (!onGuiThread()) {
        return 0;
    }
    TDialogRequest request = requestFromParams(params, kind);
    if (request.NotModal) {
        return TDialogSession::StartNonModal(std::move(request), *results) ? 1 : 0;
    }
    TDialogSession session(std::move(request), results);
    return session.RunModal() ? 1 : 0;
}

template <typename Call> auto guarded(Call call) -> decltype(call()) {
    try {
        return call();
    } catch (...) {
        return {};
    }
}

} // namespace

QUILLET_EXPORT std::int32_t QuilletDialogs_OpenDialog(TOpenDialogParams params,
                                                      TOpenDialogResults* results) {
    return guarded([&] { return showDialog(params, results, qldtOpenDialog); });
}

QUILLET_EXPORT std::int32_t QuilletDialogs_SaveDialog(TOpenDialogParams params,
                                                      TOpenDialogResults* results) {
    return guarded([&] { return showDialog(params, results, qldtSaveDialog); });
}

QUILLET_EXPORT std::int32_t QuilletDialogs_FolderDialog(TOpenDialogParams params,
                                                        TOpenDialogResults* results) {
    return guarded([&] { return showDialog(params, results, qldtFolderDialog); });
}

QUILLET_EXPORT std::int32_t QuilletDialogs_SettingsWindow() {
    return guarded([]() -> std::int32_t {
        if (!onGuiThread()) {
            return 0;
        }
        TSettingsWindow window(QApplication::activeWindow());
        KeepAboveStayOnTop(window);
        window.exec();
        return 1; // shown and closed; Cancel is not a failure
    });
}

QUILLET_EXPORT bool QuilletDialogs_InitTOpenDialogResults(TOpenDialogResults* results,
                                                          std::int64_t maxFiles) {
    return guarded([&] {
        if (results == nullptr || maxFiles < 1 || maxFiles > QuilletDialogsMaxFiles) {
            return false;
        }
        // Zeroed, so a buffer read before any result is an empty text.
        char* name = static_cast<char*>(std::calloc(QuilletDialogsNameSize, 1));
        char* list = static_cast<char*>(
            std::calloc(static_cast<std::size_t>(maxFiles * QuilletDialogsNameSize), 1));
        if (name == nullptr || list == nullptr) {
            std::free(name);
            std::free(list);
            return false;
        }
        results->FileName = name;
        results->FileNameSize = QuilletDialogsNameSize;
        results->Files = list;
        results->FilesSize = maxFiles * QuilletDialogsNameSize;
        return true;
    });
}

QUILLET_EXPORT bool QuilletDialogs_FreeTOpenDialogResults(TOpenDialogResults* results) {
    return guarded([&] {
        if (results == nullptr) {
            return false;
        }
        TDialogSession::ReleaseBuffers(*results);
        std::free(results->FileName);
        std::free(results->Files);
        results->FileName = nullptr;
        results->FileNameSize = 0;
        results->Files = nullptr;
        results->FilesSize = 0;
        return true;
    });
}

QUILLET_EXPORT bool QuilletDialogs_InitTOpenDialogParams(TOpenDialogParams* params) {
    if (params == nullptr) {
        return false;
    }
    *params = TOpenDialogParams{};
    return true;
}

QUILLET_EXPORT bool QuilletDialogs_FreeTOpenDialogParams(TOpenDialogParams* params) {
    return params != nullptr; // the record owns nothing of the library's
}

QUILLET_EXPORT std::int32_t QuilletDialogs_GetOpenFileNameA(OPENFILENAMEA* ofn) {
    return guarded([&] { return onGuiThread() ? runComdlgA(ofn, false) : 0; });
}

QUILLET_EXPORT std::int32_t QuilletDialogs_GetOpenFileNameW(OPENFILENAMEW* ofn) {
    return guarded([&] { return onGuiThread() ? runComdlgW(ofn, false) : 0; });
}

QUILLET_EXPORT std::int32_t QuilletDialogs_GetSaveFileNameA(OPENFILENAMEA* ofn) {
    return guarded([&] { return onGuiThread() ? runComdlgA(ofn, true) : 0; });
}

QUILLET_EXPORT std::int32_t QuilletDialogs_GetSaveFileNameW(OPENFILENAMEW* ofn) {
    return guarded([&] { return onGuiThread() ? runComdlgW(ofn, true) : 0; });
}
