// SPDX-License-Identifier: MIT

#include "platform/threads/ProcessMessages.h"

#include <atomic>
#include <thread>
#include <utility>

namespace {

// Keeps one process-wide hook together with the id of the thread that set it, and ProcessMessages
// runs it on that thread only. The abandoned flag is independent of the hook and atomic, so other
// threads can read it.
struct Hook {
    std::function<void()> run;
    std::thread::id owner; // the thread that installed it
};

Hook& processMessagesHook() {
    static Hook hook;
    return hook;
}

std::atomic<bool> workAbandoned{false};

} // namespace

void ProcessMessages() {
    Hook& hook = processMessagesHook();
    if (hook.run && std::this_thread::get_id() == hook.owner) {
        hook.run();
    }
}

void SetProcessMessagesHook(std::function<void()> hook) {
    processMessagesHook() = Hook{std::move(hook), std::this_thread::get_id()};
}

void SetMainThreadWorkAbandoned(bool Abandoned) {
    workAbandoned.store(Abandoned);
}

bool MainThreadWorkAbandoned() {
    return workAbandoned.load();
}
