// SPDX-License-Identifier: MIT

#include "platform/threads/Synchronize.h"

#include "SyncQueue.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

namespace {

// Captured during static initialisation, which runs on the main thread.
const std::thread::id gMainThreadId = std::this_thread::get_id();

struct SyncState {
    std::mutex lock;
    std::condition_variable changed; // a method queued or done, a thread ended
    std::deque<ravlo::detail::SyncEntry*> queue;
    std::function<void()> wakeHook;
};

// Never destroyed: detached workers may still be waiting in Synchronize
// while the process runs its static destructors.
SyncState& state() {
    static auto* s = new SyncState;
    return *s;
}

} // namespace

std::thread::id MainThreadID() {
    return gMainThreadId;
}

bool IsMainThread() {
    return std::this_thread::get_id() == gMainThreadId;
}

bool CheckSynchronize() {
    if (!IsMainThread()) {
        return false;
    }
    auto& s = state();
    std::deque<ravlo::detail::SyncEntry*> batch;
    {
        std::lock_guard guard(s.lock);
        batch.swap(s.queue);
    }
    for (auto* entry : batch) {
        try {
            (*entry->method)();
        } catch (...) {
            entry->error = std::current_exception();
        }
        // The entry lives on the worker's stack: once done is set under the
        // lock the worker may return and the entry is gone.
        std::lock_guard guard(s.lock);
        entry->done = true;
    }
    if (!batch.empty()) {
        s.changed.notify_all();
    }
    return !batch.empty();
}

std::function<void()> SetWakeMainThreadHook(std::function<void()> hook) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    return std::exchange(s.wakeHook, std::move(hook));
}

namespace ravlo::detail {

void RunSynchronized(const std::function<void()>& method) {
    if (IsMainThread()) {
        method();
        return;
    }
    auto& s = state();
    SyncEntry entry{&method, false, nullptr};
    std::function<void()> wake;
    {
        std::lock_guard guard(s.lock);
        s.queue.push_back(&entry);
        wake = s.wakeHook;
    }
    s.changed.notify_all(); // a main thread in WaitFor picks it up
    if (wake) {
        wake();
    }
    {
        std::unique_lock guard(s.lock);
        s.changed.wait(guard, [&] { return entry.done; });
    }
    if (entry.error) {
        std::rethrow_exception(entry.error);
    }
}

void WaitRunningSynchronize(const std::function<bool()>& done) {
    auto& s = state();
    for (;;) {
        {
            std::unique_lock guard(s.lock);
            s.changed.wait(guard, [&] { return done() || !s.queue.empty(); });
            if (done()) {
                return;
            }
        }
        CheckSynchronize();
    }
}

void NotifySyncWaiters() {
    auto& s = state();
    { std::lock_guard guard(s.lock); }
    s.changed.notify_all();
}

} // namespace ravlo::detail
