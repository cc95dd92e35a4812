// SPDX-License-Identifier: MIT

#include "platform/io/FileLease.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>

namespace ravlo::io {

FileLease::FileLease(int handle) : handle_(handle) {
    // The break notice would be SIGIO, whose default ends the process. It is
    // redirected to a signal that is ignored by default for the instant
    // before the owner is cleared, after which nothing is sent at all.
    ::fcntl(handle_, F_SETSIG, SIGURG);
    if (::fcntl(handle_, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(handle_, F_SETOWN, 0);
        state_ = State::held;
    } else if (errno == EAGAIN || errno == EBUSY) {
        state_ = State::inUse;
    }
}

FileLease::~FileLease() {
    if (state_ == State::held) {
        ::fcntl(handle_, F_SETLEASE, F_UNLCK);
    }
}

bool FileLease::intact() const {
    // A lease being broken reads as the type it is being reduced to.
    return state_ != State::held || ::fcntl(handle_, F_GETLEASE) == F_WRLCK;
}

} // namespace ravlo::io
