// SPDX-License-Identifier: MIT

#pragma once

// Internal to platform_threads: one queued main-thread call.

#include <exception>
#include <functional>

namespace ravlo::detail {

struct SyncEntry {
    const std::function<void()>* method;
    bool done = false; // guarded by the queue's lock
    std::exception_ptr error;
};

// TThread::Synchronize's body.
void RunSynchronized(const std::function<void()>& method);

} // namespace ravlo::detail
