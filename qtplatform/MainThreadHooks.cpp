// SPDX-License-Identifier: MIT

#include "qtplatform/MainThreadHooks.h"

#include "platform/threads/ProcessMessages.h"
#include "platform/threads/Synchronize.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

namespace {

// Runs on the worker. Posting is thread-safe in Qt; the call itself runs on
// the application object's thread, the main thread.
void postCheckSynchronize() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
    }
}

void processQtEvents() {
    // Pending events only; waiting here would stall the work that called.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

TQtMainThreadHooks::TQtMainThreadHooks()
    : previousWakeHook_(SetWakeMainThreadHook(postCheckSynchronize)) {
    SetProcessMessagesHook(processQtEvents);
}

TQtMainThreadHooks::~TQtMainThreadHooks() {
    SetProcessMessagesHook({});
    SetWakeMainThreadHook(std::move(previousWakeHook_));
    // A method queued just before the hook went still needs its run.
    CheckSynchronize();
}
