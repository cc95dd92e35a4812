// SPDX-License-Identifier: MIT

#pragma once

// Main-thread synchronisation: worker threads queue methods (TThread's
// Synchronize) and block; the main thread runs them in CheckSynchronize.
// A program tells its event loop to call CheckSynchronize through the
// wake-up hook, which a worker calls right after it queued a method. A Qt
// program posts an event from the hook; a command-line program or a test
// waits on the hook (TSynchronizeLoop).

#include <functional>
#include <thread>

// The thread that counts as the main thread: the one that ran the
// process's static initialisation.
std::thread::id MainThreadID();
bool IsMainThread();

// Runs every method queued so far, in queue order, on the calling thread,
// and releases the workers that queued them. No lock is held while a method
// runs, so a method may itself queue work or start threads. Returns true
// when at least one method ran. Does nothing (false) off the main thread.
bool CheckSynchronize();

// Installs the wake-up hook and returns the one it replaces. The hook runs
// on the worker thread that queued a method, so it must only signal the main
// thread (post an event, notify a condition variable), never run methods.
// An empty function removes it.
std::function<void()> SetWakeMainThreadHook(std::function<void()> hook);

namespace ravlo::detail {
// Blocks the main thread until done() holds, running queued methods as they
// arrive. done() is evaluated under the queue's lock: it must be cheap and
// must not take other locks. Whoever makes done() true must call
// NotifySyncWaiters afterwards.
void WaitRunningSynchronize(const std::function<bool()>& done);
void NotifySyncWaiters();
} // namespace ravlo::detail
