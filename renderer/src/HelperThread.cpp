// SPDX-License-Identifier: MIT

#include "HelperThread.h"

#include <condition_variable>
#include <mutex>
#include <unistd.h>

namespace ravlo::detail {
namespace {

class KeptThread {
public:
    // The kept thread of this process. A child made by fork has none of its
    // parent's threads: it starts one of its own, and leaves the parent's
    // record alone (its mutex may have been held at the fork).
    static KeptThread& Get() {
        static KeptThread* current = nullptr;
        static pid_t owner = 0;
        static std::mutex guard;
        const pid_t self = getpid();
        std::lock_guard lock(guard);
        if (current == nullptr || owner != self) {
            current = new KeptThread; // a forked child's old one is left as it is
            owner = self;
        }
        return *current;
    }

    bool TryStart(std::function<void()>& task) {
        {
            std::lock_guard lock(mutex_);
            if (lent_) {
                return false;
            }
            lent_ = true;
            done_ = false;
            task_ = std::move(task);
            if (!started_) {
                // Never joined: it waits for work for as long as the process
                // lives, and ends with it.
                std::thread([this] { run(); }).detach();
                started_ = true;
            }
        }
        changed_.notify_all();
        return true;
    }

    void Join() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_; });
        lent_ = false;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return static_cast<bool>(task_); });
            std::function<void()> task = std::move(task_);
            task_ = nullptr;
            lock.unlock();
            task();
            task = nullptr; // whatever it holds goes before the drawing goes on
            lock.lock();
            done_ = true;
            changed_.notify_all();
        }
    }

    std::mutex mutex_; // guards everything below
    std::condition_variable changed_;
    std::function<void()> task_;
    bool lent_ = false;
    bool done_ = true;
    bool started_ = false;
};

} // namespace

void HelperThread::Start(std::function<void()> task) {
    if (KeptThread::Get().TryStart(task)) {
        kept_ = true;
    } else {
        own_ = std::thread(std::move(task));
    }
}

void HelperThread::Join() {
    if (kept_) {
        KeptThread::Get().Join();
        kept_ = false;
    } else if (own_.joinable()) {
        own_.join();
    }
}

} // namespace ravlo::detail
