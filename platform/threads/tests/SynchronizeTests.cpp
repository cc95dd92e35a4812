// SPDX-License-Identifier: MIT
//
// Main-thread synchronisation: the queue, the wake-up hook, re-entrancy,
// and the loop that programs without a toolkit run.

#include "platform/threads/Synchronize.h"
#include "platform/threads/SynchronizeLoop.h"
#include "platform/threads/Thread.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
// Drives Synchronize from worker threads while the main thread serves the queue through RunUntil,
// WaitFor or CheckSynchronize. LambdaThread runs a lambda as the worker's body, and locals
// captured by reference carry the results back. Many of those locals are plain variables, which
// works because Synchronize and WaitFor order the accesses. Tests that install their own wake-up
// hook put the former one back before they end.
constexpr auto kTimeout = 20s;

class LambdaThread : public TThread {
public:
    explicit LambdaThread(std::function<void(LambdaThread&)> body) : body_(std::move(body)) {}
    // Ends the worker while body_ still exists. Members are destroyed before the base class
    // destructor runs, so waiting there would leave Execute calling a dead function.
    ~LambdaThread() override {
        Terminate();
        WaitFor();
    }
    using TThread::Synchronize;

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(LambdaThread&)> body_;
};

TEST(Synchronize, RunsOnTheMainThreadWhileTheWorkerWaits) {
    std::atomic<int> hookCalls{0};
    std::atomic<bool> hookOnWorker{true};
    TSynchronizeLoop loop;
    // Chain a counting hook in front of the loop's own.
    auto loopHook = SetWakeMainThreadHook({});
    SetWakeMainThreadHook([&, loopHook] {
        ++hookCalls;
        // One call on the main thread clears the flag for good, so the final check covers every
        // wake-up.
        if (IsMainThread()) {
            hookOnWorker = false;
        }
        // Forwards the wake-up, because this hook has displaced the one through which the loop
        // learns of queued methods.
        loopHook();
    });

    int value = 0; // touched by both threads; Synchronize orders the accesses
    std::vector<int> seenByWorker;
    bool ranOnMain = false;
    LambdaThread thread([&](LambdaThread& t) {
        for (int i = 1; i <= 3; ++i) {
            t.Synchronize([&, i] {
                ranOnMain = IsMainThread();
                value = i * 10;
            });
            seenByWorker.push_back(value); // the method has run by now
        }
    });
    thread.Resume();
    ASSERT_TRUE(loop.RunUntil([&] { return value == 30; }, kTimeout));
    // RunUntil can return as soon as value is 30, before the worker has pushed it. Only after this
    // wait is seenByWorker complete and free to read.
    thread.WaitFor();
    // Takes out the counting hook, whose reference captures die with this test.
    SetWakeMainThreadHook(loopHook);

    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(seenByWorker, (std::vector<int>{10, 20, 30}));
    // The worker blocks in each call before it queues the next, so three calls give three separate
    // wake-ups.
    EXPECT_EQ(hookCalls.load(), 3);
    EXPECT_TRUE(hookOnWorker.load());
}

TEST(Synchronize, OnTheMainThreadRunsAtOnceWithoutWaking) {
    int wakes = 0;
    auto previous = SetWakeMainThreadHook([&] { ++wakes; });
    bool ran = false;
    // Re-exports Synchronize, which is static, so the test needs no thread object.
    struct Direct : TThread {
        using TThread::Synchronize;
        void Execute() override {}
    };
    Direct::Synchronize([&] { ran = true; });
    SetWakeMainThreadHook(previous);
    EXPECT_TRUE(ran);
    EXPECT_EQ(wakes, 0);
    EXPECT_FALSE(CheckSynchronize()); // nothing was queued
}

TEST(Synchronize, AnExceptionOfTheMethodIsRaisedInTheWorker) {
    TSynchronizeLoop loop;
    std::string caught;
    LambdaThread thread([&](LambdaThread& t) {
        try {
            t.Synchronize([] { throw std::runtime_error("handler failed"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
    });
    thread.Resume();
    // Serves the queued method on the main thread, where it throws, and returns once the worker's
    // catch block has filled caught.
    thread.WaitFor();
    EXPECT_EQ(caught, "handler failed");
}

TEST(Synchronize, CheckSynchronizeOffTheMainThreadRunsNothing) {
    std::promise<void> queued;
    // A promise accepts set_value once; that holds here because the worker queues a single method.
    auto previous = SetWakeMainThreadHook([&] { queued.set_value(); });
    bool ran = false;
    LambdaThread worker([&](LambdaThread& t) { t.Synchronize([&] { ran = true; }); });
    worker.Resume();
    // Waiting on the future, unlike WaitFor, does not serve the queue, so the method is still
    // pending for the checks below.
    queued.get_future().wait(); // the hook fires once the method is queued
    SetWakeMainThreadHook(previous);

    // Starts as true, so a false result can come only from CheckSynchronize.
    bool otherRan = true;
    std::thread other([&] { otherRan = CheckSynchronize(); });
    other.join();
    EXPECT_FALSE(otherRan);
    EXPECT_FALSE(ran);

    // The main thread now runs the pending method, which also releases the worker blocked in
    // Synchronize.
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_TRUE(ran);
    worker.WaitFor();
}

TEST(Synchronize, NoLockIsHeldWhileAMethodRuns) {
    // A synchronised method that installs a hook, starts a second worker and
    // waits for it while that worker synchronises too: any lock held by the
    // queue across the call would deadlock here.
    TSynchronizeLoop loop;
    bool innerRan = false;
    bool outerDone = false;
    LambdaThread outer([&](LambdaThread& t) {
        t.Synchronize([&] {
            auto hook = SetWakeMainThreadHook({});
            SetWakeMainThreadHook(hook);
            LambdaThread inner([&](LambdaThread& i) { i.Synchronize([&] { innerRan = true; }); });
            inner.Resume();
            inner.WaitFor(); // re-enters the queue from inside a queued method
        });
        // Queued only after the first call has returned, so outerDone also means that the nested
        // worker is finished.
        t.Synchronize([&] { outerDone = true; });
    });
    outer.Resume();
    ASSERT_TRUE(loop.RunUntil([&] { return outerDone; }, kTimeout));
    outer.WaitFor();
    EXPECT_TRUE(innerRan);
}

TEST(Synchronize, ManyWorkersKeepTheirOwnOrder) {
    constexpr int kWorkers = 16;
    constexpr int kCalls = 50;
    TSynchronizeLoop loop;
    std::vector<std::vector<int>> seen(kWorkers); // appended on the main thread only
    std::vector<std::unique_ptr<LambdaThread>> threads;
    for (int w = 0; w < kWorkers; ++w) {
        // w is captured by value because the loop variable is gone by the time the worker runs.
        threads.push_back(std::make_unique<LambdaThread>([&, w](LambdaThread& t) {
            for (int i = 0; i < kCalls; ++i) {
                t.Synchronize([&, w, i] { seen[w].push_back(i); });
            }
        }));
    }
    for (auto& t : threads) {
        t->Resume();
    }
    // Waits for all 16 lists to reach 50 entries, 800 calls in total. Workers may interleave, but
    // each list must hold 0 to 49 in order.
    ASSERT_TRUE(loop.RunUntil(
        [&] {
            for (const auto& calls : seen) {
                if (calls.size() != kCalls)
                    return false;
            }
            return true;
        },
        kTimeout));
    for (auto& t : threads) {
        t->WaitFor();
    }
    std::vector<int> expected(kCalls);
    for (int i = 0; i < kCalls; ++i) {
        expected[i] = i;
    }
    for (int w = 0; w < kWorkers; ++w) {
        EXPECT_EQ(seen[w], expected) << "worker " << w;
    }
}

TEST(SynchronizeLoop, TimesOutWhenNothingHappensAndRestoresTheHook) {
    int outerWakes = 0;
    auto previous = SetWakeMainThreadHook([&] { ++outerWakes; });
    {
        TSynchronizeLoop loop;
        EXPECT_FALSE(loop.RunUntil([] { return false; }, 20ms));
        loop.Wake();
        EXPECT_TRUE(loop.RunUntil([] { return true; }, 20ms));
    }
    // Fetches the hook that the loop's destructor left installed. Function objects cannot be
    // compared, so calling it and counting shows which one it is.
    auto mine = SetWakeMainThreadHook(previous);
    ASSERT_TRUE(mine);
    mine();
    // A count of exactly 1 also shows that loop.Wake() did not reach the outer hook.
    EXPECT_EQ(outerWakes, 1);
}

} // namespace
