// SPDX-License-Identifier: MIT

#include "platform/io/FileReplacement.h"

#include "FaultInjection.h"
#include "TemporaryFiles.h"
#include "platform/io/Files.h"
#include "platform/io/Streams.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace ravlo::io {

namespace {

thread_local std::function<void()> commitHook;

std::string resolved(const std::string& target) {
    char buffer[PATH_MAX];
    return ::realpath(target.c_str(), buffer) != nullptr ? std::string(buffer) : target;
}

// The folder a new file beside `target` goes into, for open().
std::string folderOf(const std::string& target) {
    const std::string folder = ExtractFilePath(target);
    return folder.empty() ? std::string(".") : folder;
}

// What a replacement keeps of the file it replaces besides owner and group:
// the permission bits (set after the owner, whose change may clear set-id
// bits) and the user.* extended attributes. Best effort: a replacement
// without them is still a valid file.
void copyModeAndAttributes(int source, int destination, mode_t mode) {
    ::fchmod(destination, mode & 07777);
    const ssize_t listSize = ::flistxattr(source, nullptr, 0);
    if (listSize <= 0) {
        return;
    }
    std::vector<char> names(static_cast<std::size_t>(listSize));
    const ssize_t got = ::flistxattr(source, names.data(), names.size());
    for (ssize_t i = 0; i < got;) {
        const std::string name(names.data() + i);
        i += static_cast<ssize_t>(name.size()) + 1;
        if (name.rfind("user.", 0) != 0) {
            continue;
        }
        const ssize_t valueSize = ::fgetxattr(source, name.c_str(), nullptr, 0);
        if (valueSize < 0) {
            continue;
        }
        std::vector<char> value(static_cast<std::size_t>(valueSize) + 1);
        const ssize_t n = ::fgetxattr(source, name.c_str(), value.data(), value.size());
        if (n >= 0) {
            ::fsetxattr(destination, name.c_str(), value.data(), static_cast<std::size_t>(n), 0);
        }
    }
}

} // namespace

FileReplacement::FileReplacement(const std::string& target, int openTarget)
    : target_(resolved(target)) {
    struct stat old {};
    const bool exists =
        openTarget >= 0 ? ::fstat(openTarget, &old) == 0 : ::stat(target_.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        // A device or a pipe is written, never replaced by a plain file.
        notReady(State::inPlace, "it is not a regular file");
        return;
    }
    if (exists) {
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
            notReady(State::refused,
                     "the file may not be written: " + std::string(std::strerror(errno)));
            return;
        }
        if (old.st_nlink > 1) {
            notReady(State::inPlace, "the file has more than one name (hard links)");
            return;
        }
    }
    // A new file gets the mode any new file would (0666 less the umask); a
    // replacement starts private and takes the old file's mode below.
    detail::removeStaleTemporaries(ExtractFilePath(target_));
    if (!createTemporary(exists ? 0600 : 0666)) {
        notReady(State::inPlace,
                 "no file can be made beside it: " + std::string(std::strerror(errno)));
        return;
    }
    const int fd = file_.get();
    if (exists) {
        struct stat fresh {};
        const bool sameOwner =
            ::fstat(fd, &fresh) == 0 && fresh.st_uid == old.st_uid && fresh.st_gid == old.st_gid;
        if (!sameOwner && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            notReady(State::inPlace, "its owner and group cannot be kept");
            return;
        }
        FileHandle opened(openTarget >= 0 ? -1 : ::open(target_.c_str(), O_RDONLY | O_CLOEXEC));
        const int source = openTarget >= 0 ? openTarget : opened.get();
        if (source >= 0) {
            copyModeAndAttributes(source, fd, old.st_mode);
        } else {
            ::fchmod(fd, old.st_mode & 07777);
        }
    }
    state_ = State::ready;
}

FileReplacement::~FileReplacement() {
    file_.reset();
    if (linked_ && !committed_) {
        ::unlink(name_.c_str());
    }
}

bool FileReplacement::createTemporary(mode_t mode) {
    FileHandle unnamed(::open(folderOf(target_).c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, mode));
    if (unnamed.valid()) {
        // Writers that take a name, and the link made for the rename, reach
        // the file through /proc; without it the file stays out of reach.
        std::string proc = "/proc/self/fd/" + std::to_string(unnamed.get());
        struct stat viaProc {};
        struct stat own {};
        if (::stat(proc.c_str(), &viaProc) == 0 && ::fstat(unnamed.get(), &own) == 0 &&
            viaProc.st_ino == own.st_ino && viaProc.st_dev == own.st_dev) {
            // Locked as a named one is, for the moment it carries a name.
            ::flock(unnamed.get(), LOCK_EX | LOCK_NB);
            file_ = std::move(unnamed);
            unnamed_ = true;
            name_ = detail::temporaryNameFor(target_);
            openName_ = std::move(proc);
            return true;
        }
    }
    file_ = detail::createNamedTemporary(target_, mode, name_);
    if (!file_.valid()) {
        return false;
    }
    linked_ = true;
    openName_ = name_;
    return true;
}

void FileReplacement::linkTemporary() {
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (::linkat(AT_FDCWD, openName_.c_str(), AT_FDCWD, name_.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            linked_ = true;
            return;
        }
        if (errno != EEXIST) {
            break;
        }
        name_ = detail::temporaryNameFor(target_);
    }
    const int code = errno;
    throw EWriteError("Cannot name the new file \"" + name_ + "\": " + std::strerror(code), code);
}

void FileReplacement::notReady(State state, std::string reason) {
    state_ = state;
    reason_ = std::move(reason);
    file_.reset();
    if (linked_) {
        ::unlink(name_.c_str());
    }
    linked_ = false;
    unnamed_ = false;
    name_.clear();
    openName_.clear();
}

bool FileReplacement::commit(const std::function<bool()>& stillOurs) {
    if (detail::injectFault() || ::fsync(file_.get()) != 0) {
        const int code = errno;
        throw EInOutError("Cannot flush \"" + name_ + "\": " + std::strerror(code), code);
    }
    if (commitHook) {
        commitHook();
    }
    if (stillOurs && !stillOurs()) {
        return false;
    }
    if (unnamed_ && !linked_) {
        linkTemporary();
    }
    if (stillOurs && exchangeWithTarget()) {
        // The old file now carries the temporary name: it goes unless the
        // target was opened in the instant of the exchange, when it takes
        // its name back.
        if (!stillOurs() && exchangeWithTarget()) {
            return false;
        }
        ::unlink(name_.c_str());
        linked_ = false;
    } else if (!RenameFile(name_, target_)) {
        const int code = errno;
        throw EWriteError("Cannot replace \"" + target_ + "\"", code);
    }
    committed_ = true;
    // Make the rename itself durable; a failure here changes nothing about
    // which file the name shows.
    const std::string folder = ExtractFilePath(target_);
    FileHandle dir(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get());
    }
    return true;
}

bool FileReplacement::exchangeWithTarget() {
    if (detail::injectFault()) {
        throw EWriteError("Cannot replace \"" + target_ + "\"");
    }
    if (::renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
        return true;
    }
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        return false; // a file system without the exchange: a plain rename
    }
    const int code = errno;
    throw EWriteError("Cannot replace \"" + target_ + "\": " + std::strerror(code));
}

namespace testing {

void SetCommitHook(std::function<void()> hook) {
    commitHook = std::move(hook);
}

} // namespace testing

void RemoveStaleTemporaries(const std::string& Folder) {
    detail::removeStaleTemporaries(Folder);
}

} // namespace ravlo::io
