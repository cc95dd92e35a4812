// SPDX-License-Identifier: MIT

#include "commands/InputProblem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravlo::cli {

// Goes from stat to file type to a trial open and returns at the first obstacle. stat follows
// links, so a link is judged by the file it leads to.
std::string InputFileProblem(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::string("cannot read: ") + std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "is a folder";
    // A pipe or device would block the decoder or never end.
    if (S_ISFIFO(info.st_mode))
        return "a FIFO, not a regular file";
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    // Opening is what shows whether this process may read the file, since stat succeeds without
    // read permission.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string("cannot read: ") + std::strerror(errno);
    ::close(fd);
    if (info.st_size == 0)
        return "empty file";
    return {};
}

} // namespace ravlo::cli
