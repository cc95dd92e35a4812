// SPDX-License-Identifier: MIT

#pragma once

// The main-thread loop of a program without a GUI toolkit: it installs the
// wake-up hook, sleeps until a worker queues a method, runs the queue and
// checks whether it is done. No polling: between wake-ups it only waits.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The loop described above; see RunUntil.
class TSynchronizeLoop {
public:
    // Installs the wake-up hook; the destructor puts the previous one back.
    // Use on the main thread, one loop at a time.
    TSynchronizeLoop();
    ~TSynchronizeLoop();

    TSynchronizeLoop(const TSynchronizeLoop&) = delete;
    TSynchronizeLoop& operator=(const TSynchronizeLoop&) = delete;

    // Runs queued methods until done() holds (checked on the main thread
    // after each batch) or timeout passes without it; true when done.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

    // Wakes the loop so it checks done() again; any thread. Needed only when
    // done() changes outside a synchronised method.
    void Wake();

private:
    // Shared with the hook: a worker may still call a copy of the hook it
    // took just before this loop went away.
    struct Signal {
        std::mutex lock;
        std::condition_variable wakeUp;
        bool woken = false;
        void raise();
    };
    std::shared_ptr<Signal> signal_ = std::make_shared<Signal>();
    std::function<void()> previousHook_;
};
