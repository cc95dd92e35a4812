#include "platform/io/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace ravlo::io {

FileLock::FileLock(const std::string& Path, Wait wait) {
    handle_.reset(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!handle_.valid()) {
        error_ = errno;
        return;
    }
    const int operation = LOCK_EX | (wait == Wait::no ? LOCK_NB : 0);
    int result = 0;
    do {
        result = ::flock(handle_.get(), operation);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        error_ = errno;
        handle_.reset();
        return;
    }
    held_ = true;
}

} // namespace ravlo::io
