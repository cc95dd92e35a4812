#include "platform/threads/ProcessMessages.h"

#include <atomic>
#include <utility>

namespace {
std::function<void()>& processMessagesHook() {
    static std::function<void()> hook;
    return hook;
}
std::atomic<bool> workAbandoned{false};
} // namespace

void ProcessMessages() {
    if (auto& hook = processMessagesHook())
        hook();
}

void SetProcessMessagesHook(std::function<void()> hook) {
    processMessagesHook() = std::move(hook);
}

void SetMainThreadWorkAbandoned(bool Abandoned) {
    workAbandoned.store(Abandoned);
}

bool MainThreadWorkAbandoned() {
    return workAbandoned.load();
}
