// SPDX-License-Identifier: MIT

#include "platform/threads/SynchronizeLoop.h"

#include "platform/threads/Synchronize.h"

// Lets the main thread sleep between batches of queued methods: the hook set by the constructor
// raises a shared flag from the worker, and RunUntil waits on that flag, runs CheckSynchronize and
// tests done().
void TSynchronizeLoop::Signal::raise() {
    {
        std::lock_guard guard(lock);
        woken = true;
    }
    wakeUp.notify_one();
}

TSynchronizeLoop::TSynchronizeLoop() {
    previousHook_ = SetWakeMainThreadHook([signal = signal_] { signal->raise(); });
}

TSynchronizeLoop::~TSynchronizeLoop() {
    SetWakeMainThreadHook(std::move(previousHook_));
}

void TSynchronizeLoop::Wake() {
    signal_->raise();
}

bool TSynchronizeLoop::RunUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // Adding the maximum to the current time would overflow, so it means no deadline.
    const bool unlimited = timeout == std::chrono::milliseconds::max();
    const auto deadline = unlimited ? Clock::time_point::max() : Clock::now() + timeout;
    auto& signal = *signal_;
    for (;;) {
        CheckSynchronize();
        if (done()) {
            return true;
        }
        std::unique_lock guard(signal.lock);
        const auto woken = [&signal] { return signal.woken; };
        if (unlimited) {
            signal.wakeUp.wait(guard, woken);
        } else if (!signal.wakeUp.wait_until(guard, deadline, woken)) {
            // Released first, because a method run here may call Wake, which takes this lock.
            guard.unlock();
            CheckSynchronize();
            return done();
        }
        // Cleared before the next batch runs, so a raise during that batch ends the following wait
        // at once.
        signal.woken = false;
    }
}
