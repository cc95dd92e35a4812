// SPDX-License-Identifier: MIT

#pragma once

// The render threads a window has started and that have not ended yet.
//
// A render thread frees itself, so the window may touch one only while it is
// known to be alive: from its start until its OnTerminate has run. Both
// happen on the main thread, and the thread is freed only after OnTerminate
// returned, so a thread in this set can still be asked to terminate.

#include <functional>
#include <set>

class TRavloThread;

class TRunningRenders {
public:
    // Runs on the main thread whenever a render has ended (Empty() tells
    // whether it was the last one).
    std::function<void()> OnEnded;

    // Starts Thread (created suspended, not started yet). Ended runs on the
    // main thread once the thread's work, hand-back included, is done.
    void Start(TRavloThread* Thread, std::function<void()> Ended);

    // Asks every running render to stop: no further events, no hand-back.
    // Decoding runs on to its end, so the caches stay whole.
    void CancelAll();
    // Asks every running render to stop at once, in the middle of decoding
    // too: what was decoded is dropped and nothing is stored.
    void AbandonAll();

    bool Empty() const { return running_.empty(); }
    std::size_t Count() const { return running_.size(); }

private:
    std::set<TRavloThread*> running_;
};
