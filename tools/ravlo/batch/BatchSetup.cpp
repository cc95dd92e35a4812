// SPDX-License-Identifier: MIT

#include "batch/BatchSetup.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ravlo::cli {

int DefaultJobCount() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0)
            return count;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

std::string CannotWriteInto(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return ec.message();
    if (!std::filesystem::is_directory(folder, ec))
        return "not a folder";
    // A file made and dropped at once: permission bits say nothing for
    // root, nor for a file system mounted read-only. An unnamed one where
    // the file system makes them, so a kill leaves nothing behind.
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        ::close(unnamed);
        return {};
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return std::strerror(errno);
    std::string probe = (std::filesystem::path(folder) / ".ravlo-probe.XXXXXX").string();
    std::vector<char> name(probe.begin(), probe.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    ::unlink(name.data());
    return {};
}

} // namespace ravlo::cli
