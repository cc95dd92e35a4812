// SPDX-License-Identifier: MIT

#include "batch/UpToDate.h"

#include <sys/stat.h>

namespace ravlo::cli {
namespace {

// Compares modification times from stat, which follows symbolic links; a name that cannot be read
// or is no regular file counts as not up to date.
bool modified(const std::string& name, timespec& when, bool& regular) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0)
        return false;
    when = info.st_mtim;
    regular = S_ISREG(info.st_mode);
    return true;
}

bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

} // namespace

bool OutputsNewerThan(const std::string& input, const std::vector<std::string>& outputs) {
    timespec source{};
    bool regular = false;
    if (!modified(input, source, regular) || !regular)
        return false;
    for (const auto& output : outputs) {
        timespec written{};
        // Equal times do not count as newer. An empty list of outputs never gets here, so a
        // regular input alone gives true.
        if (!modified(output, written, regular) || !regular || !later(written, source))
            return false;
    }
    return true;
}

} // namespace ravlo::cli
