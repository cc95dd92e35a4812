// SPDX-License-Identifier: MIT

#pragma once

// The strip drawing's hand-over between its two threads.

#include <condition_variable>
#include <mutex>

namespace ravlo::detail {

// Lets the calling thread hold the second one between strips, so that
// nothing writes into the target while the message queue is served (a
// window may paint the target then).
class HelperGate {
public:
    // Second thread, before a strip: waits while held; false once closed.
    bool Enter() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !held_ || closed_; });
        busy_ = !closed_;
        return busy_;
    }
    void Leave() {
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        changed_.notify_all();
    }
    // Calling thread: holds the second one once its strip is done.
    void Hold() {
        std::unique_lock lock(mutex_);
        held_ = true;
        changed_.wait(lock, [&] { return !busy_; });
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    void Close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_; // guards the three flags
    std::condition_variable changed_;
    bool held_ = false;
    bool busy_ = false;
    bool closed_ = false;
};

} // namespace ravlo::detail
