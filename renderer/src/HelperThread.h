// SPDX-License-Identifier: MIT

#pragma once

// The second thread of a drawing. A thread started afresh for every
// drawing costs more than it seems on a virtual machine: the system call,
// and then every page of its stack and of its allocator's arena faulted in
// again (glibc hands a finished thread's stack pages back), some 35 page
// faults a drawing, a sixth of a 577 x 313 drawing's time. So one thread is
// kept for the process and lent to one drawing at a time; a drawing that
// finds it lent out starts a thread of its own, as before.

#include <functional>
#include <thread>

namespace ravlo::detail {

class HelperThread {
public:
    HelperThread() = default;
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;
    ~HelperThread() { Join(); }

    // Runs Task on the kept thread, or on one of its own when that is lent
    // out. Task must not throw. Once per object.
    void Start(std::function<void()> Task);
    bool Started() const { return kept_ || own_.joinable(); }
    // Waits for the task to end; nothing when none was started.
    void Join();

private:
    bool kept_ = false;
    std::thread own_;
};

} // namespace ravlo::detail
