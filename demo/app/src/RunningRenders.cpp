// SPDX-License-Identifier: MIT

#include "RunningRenders.h"

#include "renderer/RavloThread.h"

void TRunningRenders::Start(TRavloThread* Thread, std::function<void()> Ended) {
    running_.insert(Thread);
    Thread->OnTerminate = [this, Thread, Ended = std::move(Ended)] {
        // Erased before the callbacks, so with two renders running OnEnded sees Count() at 1.
        running_.erase(Thread);
        if (Ended)
            Ended();
        if (OnEnded)
            OnEnded();
    };
    // Resumed last, so the thread cannot end before its handler is set.
    Thread->Resume();
}

// Erases nothing: each thread leaves the set through its OnTerminate.
void TRunningRenders::CancelAll() {
    for (TRavloThread* thread : running_)
        thread->Terminate();
}

void TRunningRenders::AbandonAll() {
    for (TRavloThread* thread : running_)
        thread->Abandon();
}
