// SPDX-License-Identifier: MIT

#include "DecodeGate.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace ravlo::audio {

void PassDecodeGate() {
    static std::atomic<bool> taken{false};
    // The cheap load spares later requests the atomic write; the exchange lets one of several
    // racing first callers through. The flag is taken before the variable is read, so setting it
    // later has no effect.
    if (taken.load(std::memory_order_relaxed) || taken.exchange(true)) {
        return;
    }
    const char* path = std::getenv("LIBBASS_DECODE_GATE");
    if (path == nullptr || *path == 0) {
        return;
    }
    int fd = -1;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return;
    }
    char bytes[64];
    ssize_t got = 0;
    // The bytes are thrown away: only end of file, or an error other than EINTR, ends the wait.
    do {
        got = read(fd, bytes, sizeof bytes);
    } while (got > 0 || (got < 0 && errno == EINTR));
    close(fd);
}

} // namespace ravlo::audio
