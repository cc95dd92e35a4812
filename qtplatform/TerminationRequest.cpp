// SPDX-License-Identifier: MIT

#include "qtplatform/TerminationRequest.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The signal handler may only write to a pipe; the event loop reads it.
int requestPipe[2] = {-1, -1};

void onTermination(int) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char request = 1;
    // A full pipe fails the write instead of blocking; the bytes already waiting still wake the
    // loop.
    [[maybe_unused]] const ssize_t written = write(requestPipe[1], &request, 1);
    errno = saved;
}

} // namespace

void CloseWindowsOnTermination() {
    // A repeated call returns here; if pipe2 fails, SIGTERM keeps its earlier action.
    if (requestPipe[0] >= 0 || pipe2(requestPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(requestPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char requests[16];
        // Empties the pipe, or the notifier would fire again; three requests waiting together give
        // one close.
        while (read(requestPipe[0], requests, sizeof requests) > 0) {
        }
        QApplication::closeAllWindows();
    });
    struct sigaction action = {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
}
