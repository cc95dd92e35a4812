// SPDX-License-Identifier: MIT

#include "platform/io/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace ravlo::io {

FileLock::FileLock(const std::string& Path, Wait wait, Open open) {
    // O_NONBLOCK keeps the open from waiting on a pipe. It doesn't affect flock(), which waits for
    // the lock unless LOCK_NB is given.
    constexpr int kCommon = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    constexpr mode_t kLockFileMode = 0666; // as the umask allows
    handle_.reset(open == Open::lockFile
                      ? ::open(Path.c_str(), O_RDWR | O_CREAT | kCommon, kLockFileMode)
                      : ::open(Path.c_str(), O_RDONLY | kCommon));
    if (!handle_.valid()) {
        error_ = errno;
        return;
    }
    const int operation = LOCK_EX | (wait == Wait::no ? LOCK_NB : 0);
    int result = 0;
    do {
        // A signal can interrupt the wait, which is then resumed.
        result = ::flock(handle_.get(), operation);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved before the handle is reset, since closing may change errno.
        error_ = errno;
        handle_.reset();
        return;
    }
    held_ = true;
}

} // namespace ravlo::io
