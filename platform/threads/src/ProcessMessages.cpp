#include "platform/threads/ProcessMessages.h"

#include <utility>

namespace {
std::function<void()>& processMessagesHook() {
    static std::function<void()> hook;
    return hook;
}
bool workAbandoned = false;
} // namespace

void ProcessMessages() {
    if (auto& hook = processMessagesHook())
        hook();
}

void SetProcessMessagesHook(std::function<void()> hook) {
    processMessagesHook() = std::move(hook);
}

void SetMainThreadWorkAbandoned(bool Abandoned) {
    workAbandoned = Abandoned;
}

bool MainThreadWorkAbandoned() {
    return workAbandoned;
}
