#include "platform/io/FileReplacement.h"

#include "FaultInjection.h"
#include "platform/io/Files.h"
#include "platform/io/Streams.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace ravlo::io {

namespace {

std::string resolved(const std::string& target) {
    char buffer[PATH_MAX];
    return ::realpath(target.c_str(), buffer) != nullptr ? std::string(buffer) : target;
}

// Opens a new file "<folder>/.<name>.<random>.tmp" with O_EXCL. Returns the
// handle (or -1 with errno set) and the name it got.
int createBeside(const std::string& target, mode_t mode, std::string& name) {
    static std::atomic<unsigned> counter{0};
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    const std::string stem = ExtractFilePath(target) + "." + ExtractFileName(target) + ".";
    for (int attempt = 0; attempt < 64; ++attempt) {
        unsigned long long bits = (static_cast<unsigned long long>(random()) << 32) ^ random() ^
                                  (static_cast<unsigned long long>(::getpid()) << 16) ^
                                  counter.fetch_add(1);
        std::string candidate = stem;
        for (int i = 0; i < 8; ++i, bits /= 36) {
            candidate += kDigits[bits % 36];
        }
        candidate += ".tmp";
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            name = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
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
    const int fd = createBeside(target_, exists ? 0600 : 0666, name_);
    if (fd < 0) {
        notReady(State::inPlace,
                 "no file can be made beside it: " + std::string(std::strerror(errno)));
        return;
    }
    file_.reset(fd);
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
    if (!name_.empty() && !committed_) {
        ::unlink(name_.c_str());
    }
}

void FileReplacement::notReady(State state, std::string reason) {
    state_ = state;
    reason_ = std::move(reason);
    file_.reset();
    if (!name_.empty()) {
        ::unlink(name_.c_str());
        name_.clear();
    }
}

void FileReplacement::commit() {
    if (detail::injectFault() || ::fsync(file_.get()) != 0) {
        const int code = errno;
        throw EInOutError("Cannot flush \"" + name_ + "\": " + std::strerror(code), code);
    }
    if (!RenameFile(name_, target_)) {
        throw EWriteError("Cannot replace \"" + target_ + "\"");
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
}

} // namespace ravlo::io
