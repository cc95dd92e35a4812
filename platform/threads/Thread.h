// SPDX-License-Identifier: MIT

#pragma once

// A small worker-thread class: created suspended, started with Resume,
// optionally freeing itself when Execute returns, with a cooperative
// termination flag and a way to run a method on the main thread while the
// worker waits (Synchronize). The main thread runs such methods when it
// calls CheckSynchronize (see Synchronize.h).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

// Scheduling priorities; on Linux each step from normal is one step of the
// thread's own nice value (lower priority = higher nice).
enum class TThreadPriority : std::uint8_t {
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical,
};
using enum TThreadPriority;

// A worker thread: derive, override Execute, create, Resume.
class TThread {
public:
    // The thread is always created suspended: the caller finishes setting it
    // up and then calls Resume. (The toolkit's non-suspended start would let
    // Execute run before a derived constructor finished.)
    TThread();
    // Destroying a thread that is running asks it to terminate and waits for
    // it. A derived class whose Execute uses its own members must make sure
    // the worker has ended before those members go (WaitFor in its own
    // destructor), as C++ destroys them before this destructor runs.
    virtual ~TThread();

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts Execute on a new thread. Has an effect only once; later calls
    // do nothing. After Resume a free-on-terminate thread may be gone at any
    // moment, so its creator must not touch it again.
    void Resume();

    // Sets the termination request; Execute decides when to look at it.
    void Terminate() noexcept { terminated_.store(true); }
    bool Terminated() const noexcept { return terminated_.load(); } // Terminate was called

    // Waits until Execute has returned (and OnTerminate has run). Called on
    // the main thread it keeps running CheckSynchronize meanwhile, so a
    // worker that synchronises cannot deadlock it. Not for free-on-terminate
    // threads, which may be freed before it returns. Returns at once when
    // the thread was never started.
    void WaitFor();

    //@{
    // The thread's scheduling priority, applied as steps of the nice value
    // the worker started with (raising it may need privileges the process
    // lacks; the value is then left). Any thread.
    void SetPriority(TThreadPriority priority);
    TThreadPriority Priority() const noexcept { return priority_.load(); }
    //@}

    // When true at Resume, the object deletes itself after Execute (and
    // OnTerminate) returned. Changing it after Resume has no effect.
    bool FreeOnTerminate = false;

    // Runs on the main thread (through Synchronize) after Execute returned,
    // before a free-on-terminate thread frees itself. Set before Resume.
    std::function<void()> OnTerminate;

    // An exception that escaped Execute, kept instead of ending the process.
    std::exception_ptr FatalException;

    bool Finished() const noexcept { return finished_.load(); } // Execute has returned

protected:
    virtual void Execute() = 0; // the thread's work, on the new thread

    // Runs method on the main thread and returns when it has run. Called on
    // the main thread it runs method at once. An exception raised by method
    // is raised again here, on the calling thread.
    static void Synchronize(const std::function<void()>& method);

private:
    static void run(TThread* self, bool freeOnTerminate);
    void applyPriority();

    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<TThreadPriority> priority_{tpNormal};
    // The worker's kernel thread id (0 until it runs) and the nice value it
    // inherited; the priority is applied relative to that.
    std::mutex priorityLock_;
    int workerTid_ = 0;
    int baseNice_ = 0;
    bool started_ = false;
    std::thread thread_;
    std::mutex joinLock_;
};
