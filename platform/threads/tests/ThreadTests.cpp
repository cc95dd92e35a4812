// SPDX-License-Identifier: MIT
//
// TThread's life cycle: suspended start, free-on-terminate, priority,
// termination flag, escaped exceptions.

#include "platform/threads/ProcessMessages.h"
#include "platform/threads/Synchronize.h"
#include "platform/threads/SynchronizeLoop.h"
#include "platform/threads/Thread.h"
#include "platform/threads/TickCount.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
// Takes TThread through its life: created suspended, started by Resume, given a priority, told to
// stop, then waited for or left to delete itself. LambdaThread supplies the worker's body and can
// report its own destruction. Where a worker calls Synchronize, the main thread has to serve it,
// through RunUntil or WaitFor, or the worker stays blocked. The last two tests cover the tick
// counter and the message-processing hook.
constexpr auto kTimeout = 20s;

// Runs a callable as Execute.
class LambdaThread : public TThread {
public:
    explicit LambdaThread(std::function<void(LambdaThread&)> body,
                          std::function<void()> onDestroy = {})
        : body_(std::move(body)), onDestroy_(std::move(onDestroy)) {}
    // Terminate comes first so that a body polling Terminated() can leave its loop; WaitFor then
    // keeps body_ alive until Execute is done. onDestroy_ runs last, on whichever thread deletes
    // the object.
    ~LambdaThread() override {
        Terminate();
        WaitFor();
        if (onDestroy_) {
            onDestroy_();
        }
    }
    using TThread::Synchronize;

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(LambdaThread&)> body_;
    std::function<void()> onDestroy_;
};

// Reads the nice value of the calling thread alone, since Linux accepts a thread id here. -1 is a
// valid nice value, so errno, cleared beforehand, tells failure apart; -1000 lies outside the
// range -20 to 19.
int ownNice() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 ? nice : -1000;
}

TEST(Thread, StaysSuspendedUntilResume) {
    std::atomic<int> runs{0};
    {
        LambdaThread never([&](LambdaThread&) { ++runs; });
    } // destroyed without Resume: Execute never runs
    EXPECT_EQ(runs.load(), 0);

    LambdaThread thread([&](LambdaThread&) { ++runs; });
    EXPECT_FALSE(thread.Finished());
    thread.Resume();
    thread.Resume(); // a second start does nothing
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(runs.load(), 1);
}

TEST(Thread, FreeOnTerminateDeletesItselfAfterOnTerminate) {
    TSynchronizeLoop loop;
    // Shared with the destructor, which runs on the worker.
    struct Gone {
        std::mutex lock;
        std::condition_variable cv;
        bool destroyed = false;
        std::thread::id destroyedOn;
    };
    // Shared ownership keeps the mutex and condition variable alive for the worker's callback,
    // even if the test returns early.
    auto gone = std::make_shared<Gone>();
    bool terminatedRan = false;
    // Starts as true, so the later check passes only if OnTerminate ran and found the object still
    // alive.
    bool destroyedBeforeOnTerminate = true;
    auto* thread = new LambdaThread([](LambdaThread&) {},
                                    [gone] {
                                        std::lock_guard guard(gone->lock);
                                        gone->destroyed = true;
                                        gone->destroyedOn = std::this_thread::get_id();
                                        gone->cv.notify_all();
                                    });
    thread->FreeOnTerminate = true;
    thread->OnTerminate = [&] {
        EXPECT_TRUE(IsMainThread());
        std::lock_guard guard(gone->lock);
        destroyedBeforeOnTerminate = gone->destroyed;
        terminatedRan = true;
    };
    thread->Resume(); // from here on the thread owns itself
    // The thread may delete itself at any moment after OnTerminate, so the pointer is not used
    // again and WaitFor is no option.
    ASSERT_TRUE(loop.RunUntil([&] { return terminatedRan; }, kTimeout));
    EXPECT_FALSE(destroyedBeforeOnTerminate);
    std::unique_lock guard(gone->lock);
    // The predicate is tested before sleeping, so a destruction that happened before this wait is
    // not missed.
    ASSERT_TRUE(gone->cv.wait_for(guard, kTimeout, [&] { return gone->destroyed; }));
    EXPECT_NE(gone->destroyedOn, std::this_thread::get_id());
}

struct PriorityCase {
    TThreadPriority priority;
    // Added to the creator's nice value; a higher value means a lower priority.
    int expectedStep;
};

class ThreadPriority : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(ThreadPriority, SetsTheWorkersNiceRelativeToItsCreator) {
    const auto [priority, step] = GetParam();
    const int creatorNice = ownNice();
    int workerNice = -1000;
    LambdaThread thread([&](LambdaThread&) { workerNice = ownNice(); });
    // Set while the thread is still suspended, so the priority has to be kept and applied when the
    // worker starts.
    thread.SetPriority(priority);
    EXPECT_EQ(thread.Priority(), priority);
    thread.Resume();
    thread.WaitFor();
    // Nice values stop at 19: with a creator at 5, tpIdle gives min(5 + 19, 19) = 19.
    EXPECT_EQ(workerNice, std::min(creatorNice + step, 19));
    EXPECT_EQ(ownNice(), creatorNice); // the creator is not affected
}

INSTANTIATE_TEST_SUITE_P(Steps, ThreadPriority,
                         ::testing::Values(PriorityCase{tpLower, 1}, PriorityCase{tpLowest, 2},
                                           PriorityCase{tpNormal, 0}, PriorityCase{tpIdle, 19}));

TEST(Thread, PriorityChangeReachesARunningWorker) {
    TSynchronizeLoop loop;
    const int creatorNice = ownNice();
    int niceAfter = -1000;
    // Filled in before Resume, so the synchronised method never sees a null pointer.
    LambdaThread* self = nullptr;
    LambdaThread thread([&](LambdaThread& t) {
        // The main thread changes the priority while this worker waits.
        t.Synchronize([&] { self->SetPriority(tpLower); });
        // Synchronize returns only after SetPriority has run, so this reads the new value.
        niceAfter = ownNice();
    });
    self = &thread;
    thread.Resume();
    thread.WaitFor();
    EXPECT_EQ(niceAfter, std::min(creatorNice + 1, 19));
}

TEST(Thread, TerminateSetsTheFlagThatExecuteWatches) {
    TSynchronizeLoop loop;
    int rounds = 0;
    LambdaThread* self = nullptr;
    LambdaThread thread([&](LambdaThread& t) {
        while (!t.Terminated()) {
            t.Synchronize([&] {
                // Rounds 1 and 2 leave the flag clear. Round 3 sets it before Synchronize returns,
                // so the worker's next test of Terminated() ends the loop at exactly 3.
                if (++rounds == 3) {
                    self->Terminate();
                }
            });
        }
    });
    self = &thread;
    EXPECT_FALSE(thread.Terminated());
    thread.Resume();
    thread.WaitFor(); // pumps the worker's Synchronize calls
    EXPECT_TRUE(thread.Terminated());
    EXPECT_EQ(rounds, 3);
}

TEST(Thread, DestroyingARunningThreadTerminatesAndWaits) {
    // Declared outside the block because queued methods may still increment it while the thread is
    // being destroyed.
    std::atomic<int> rounds{0};
    {
        LambdaThread thread([&](LambdaThread& t) {
            while (!t.Terminated()) {
                t.Synchronize([&] { ++rounds; });
            }
        });
        thread.Resume();
        // Declared after the thread and so destroyed before it. The thread's destructor then has
        // to finish a worker that may be blocked in Synchronize, without help from this loop.
        TSynchronizeLoop loop;
        ASSERT_TRUE(loop.RunUntil([&] { return rounds.load() >= 2; }, kTimeout));
    }
    // The worker keeps counting until the destructor stops it, so only a lower bound is certain.
    EXPECT_GE(rounds.load(), 2);
}

TEST(Thread, AnExceptionEscapingExecuteIsKept) {
    LambdaThread thread([](LambdaThread&) { throw std::runtime_error("decoder gone"); });
    thread.Resume();
    thread.WaitFor();
    // Must stop the test on failure, since rethrowing a null exception_ptr is undefined.
    ASSERT_TRUE(thread.FatalException);
    EXPECT_THROW(std::rethrow_exception(thread.FatalException), std::runtime_error);
}

TEST(TickCount, IsMonotonicAndCountsMilliseconds) {
    const auto start = std::chrono::steady_clock::now();
    const std::uint32_t first = GetTickCount();
    std::this_thread::sleep_for(30ms);
    const std::uint32_t second = GetTickCount();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // Unsigned difference: correct across the 32-bit wrap too.
    const std::uint32_t delta = second - first;
    EXPECT_GE(delta, 30u);
    // Truncation can add one: readings at 10.9 and 41.0 ms count as 10 and 41, a delta of 31,
    // while the 30.1 ms between them truncates to 30.
    EXPECT_LE(delta, static_cast<std::uint32_t>(elapsed.count()) + 1);
}

} // namespace

// The message-processing hook runs only on the thread that installed it: a
// calling-thread render on a worker must not run a GUI's event processing.
TEST(ProcessMessagesHook, RunsOnlyOnTheThreadThatInstalledIt) {
    int runs = 0;
    SetProcessMessagesHook([&runs] { ++runs; });
    ProcessMessages();
    EXPECT_EQ(runs, 1);
    std::thread worker([] { ProcessMessages(); });
    worker.join();
    EXPECT_EQ(runs, 1);
    // Installed on a worker, it is that worker's.
    std::thread installer([&runs] {
        SetProcessMessagesHook([&runs] { ++runs; });
        ProcessMessages();
    });
    installer.join();
    EXPECT_EQ(runs, 2);
    // The worker's installation replaced the main thread's, so a call from here runs neither hook.
    ProcessMessages();
    EXPECT_EQ(runs, 2);
    // Clears the hook for whatever runs next in this process.
    SetProcessMessagesHook({});
    ProcessMessages();
    EXPECT_EQ(runs, 2);
}
