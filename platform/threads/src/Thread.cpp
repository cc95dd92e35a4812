// SPDX-License-Identifier: MIT

#include "platform/threads/Thread.h"

#include "SyncQueue.h"
#include "platform/threads/Synchronize.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Steps of the thread's nice value relative to the one it inherited.
// Raising priority (negative steps) needs privileges; without them the
// request is refused by the kernel and the thread stays where it was.
int niceOffset(TThreadPriority priority) {
    switch (priority) {
    case tpIdle:
        return 19;
    case tpLowest:
        return 2;
    case tpLower:
        return 1;
    case tpNormal:
        return 0;
    case tpHigher:
        return -1;
    case tpHighest:
        return -2;
    case tpTimeCritical:
        return -3;
    }
    return 0;
}

} // namespace

TThread::TThread() = default;

TThread::~TThread() {
    if (!started_) {
        return;
    }
    Terminate();
    WaitFor();
}

void TThread::Resume() {
    if (started_) {
        return;
    }
    started_ = true;
    const bool freeOnTerminate = FreeOnTerminate;
    std::thread worker(&TThread::run, this, freeOnTerminate);
    if (freeOnTerminate) {
        // From here on the worker owns the object and may delete it at any
        // time; nothing below may touch *this.
        worker.detach();
        return;
    }
    std::lock_guard guard(joinLock_);
    thread_ = std::move(worker);
}

void TThread::WaitFor() {
    if (!started_) {
        return;
    }
    if (IsMainThread()) {
        ravlo::detail::WaitRunningSynchronize([this] { return finished_.load(); });
    }
    std::lock_guard guard(joinLock_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void TThread::SetPriority(TThreadPriority priority) {
    priority_.store(priority);
    applyPriority();
}

void TThread::applyPriority() {
    std::lock_guard guard(priorityLock_);
    const int tid = workerTid_;
    if (tid == 0) {
        return; // the worker applies it when it starts
    }
    const int nice = std::clamp(baseNice_ + niceOffset(priority_.load()), -20, 19);
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

void TThread::run(TThread* self, bool freeOnTerminate) {
    {
        std::lock_guard guard(self->priorityLock_);
        const int tid = static_cast<int>(gettid());
        // Linux keeps a nice value per thread; getpriority can return -1
        // legitimately, so errno tells a failure apart.
        errno = 0;
        const int inherited = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        self->baseNice_ = errno == 0 ? inherited : 0;
        self->workerTid_ = tid;
    }
    self->applyPriority();
    try {
        self->Execute();
    } catch (...) {
        self->FatalException = std::current_exception();
    }
    if (self->OnTerminate) {
        try {
            Synchronize(self->OnTerminate);
        } catch (...) {
            // A failing OnTerminate handler must not take the process down.
        }
    }
    if (freeOnTerminate) {
        delete self;
        return;
    }
    self->finished_.store(true);
    ravlo::detail::NotifySyncWaiters();
}

void TThread::Synchronize(const std::function<void()>& method) {
    ravlo::detail::RunSynchronized(method);
}
