// SPDX-License-Identifier: MIT

#include "platform/io/WholeFile.h"

#include "platform/io/FileHandle.h"
#include "platform/io/FileReplacement.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace ravlo::io {

namespace {

void makeFolders(const std::string& target) {
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    // A bare file name has no parent path and goes to the current folder, so there is nothing to
    // make.
    if (folder.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        throw EFOpenError("cannot make the folder " + folder.string() + ": " + ec.message());
    }
}

// Asks the policy about a regular file at the target. A device or a pipe
// is not opened: opening a pipe for reading would wait for a writer.
void askPolicy(const std::string& target, const ReplacePolicy& policy) {
    struct stat st {};
    if (!policy || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return;
    }
    FileHandle fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // The second fstat fills st from the opened handle, so the policy gets the details of the very
    // file it can read, even if the name changed hands after the first stat.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        throw EWriteRefused("cannot examine " + target +
                            " before replacing it: " + std::strerror(errno));
    }
    // An empty reason is consent; any other text stops the write and ends up in the exception.
    if (std::string reason = policy(target, st, fd.get()); !reason.empty()) {
        throw EWriteRefused(target + " is not replaced: " + reason);
    }
}

} // namespace

void WriteWholeFile(const std::string& target,
                    const std::function<void(const std::string& name)>& write,
                    const WholeFileOptions& options) {
    if (options.makeFolders) {
        makeFolders(target);
    }
    // Asked before the replacement is set up, so a refusal throws before write is called.
    askPolicy(target, options.mayReplace);
    FileReplacement replacement(target);
    switch (replacement.state()) {
    case FileReplacement::State::refused:
        throw EWriteRefused(target + " is not replaced: " + replacement.reason());
    case FileReplacement::State::inPlace:
        // Here the callback works on the target itself and there is no commit: if it throws
        // midway, what it has written so far stays.
        write(target);
        return;
    case FileReplacement::State::ready:
        break;
    }
    // The callback must write to the name it is given, not to the target. If it throws, commit is
    // never reached.
    write(replacement.openName());
    replacement.commit();
}

} // namespace ravlo::io
