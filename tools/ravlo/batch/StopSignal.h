// SPDX-License-Identifier: MIT

#pragma once

// Ctrl-C during a batch: the first SIGINT asks the batch to stop taking new
// files (those in flight finish); a second one ends the process at once, as
// Ctrl-C normally does. Only the thread that installs the handler takes the
// signal: workers are started with it blocked, so their system calls are
// never interrupted half-way.

namespace ravlo::cli {

class StopSignal {
public:
    StopSignal();  // installs the handler on the calling thread
    ~StopSignal(); // restores the previous one
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    static bool requested();

    // Threads started while the signal is blocked keep it blocked.
    static void blockOnThisThread(bool blocked);
};

} // namespace ravlo::cli
