// SPDX-License-Identifier: MIT

#include "batch/StopSignal.h"

#include <atomic>
#include <csignal>
#include <pthread.h>

namespace ravlo::cli {
namespace {

std::atomic<bool> stopRequested{false};
struct sigaction previous {};

extern "C" void onInterrupt(int) {
    stopRequested.store(true);
}

} // namespace

StopSignal::StopSignal() {
    stopRequested.store(false);
    // A program started with SIGINT ignored (a background job, nohup)
    // keeps it ignored, as is the custom.
    struct sigaction current {};
    sigaction(SIGINT, nullptr, &current);
    if (current.sa_handler == SIG_IGN) {
        previous = current;
        return;
    }
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read of the name list that is waiting on standard
    // input returns, so the walk sees the stop. SA_RESETHAND: the second
    // Ctrl-C is the default one.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &previous);
}

StopSignal::~StopSignal() {
    sigaction(SIGINT, &previous, nullptr);
}

bool StopSignal::requested() {
    return stopRequested.load();
}

void StopSignal::blockOnThisThread(bool blocked) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

} // namespace ravlo::cli
