// SPDX-License-Identifier: MIT

#include "TemporaryFiles.h"

#include "platform/io/Files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravlo::io::detail {

namespace {

constexpr char kSuffix[] = ".tmp";
// Bytes of the target's name a temporary keeps: enough to tell whose it is,
// few enough that a target name of the longest a folder takes (255 bytes)
// has a temporary within the limit too.
constexpr std::size_t kKeptNameBytes = 32;

// The first bytes of a name, never cutting a UTF-8 sequence: file systems
// that store names as UTF-16 refuse a broken one.
std::string namePrefix(const std::string& name) {
    if (name.size() <= kKeptNameBytes) {
        return name;
    }
    std::size_t end = kKeptNameBytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    return name.substr(0, end);
}

// Digits only, nothing else, no leading zero: the form a process id or a
// counter is written in.
bool parseNumber(const std::string& text, unsigned long long& value) {
    // Nineteen digits always fit in 64 bits, so the sum below cannot overflow.
    if (text.empty() || text.size() > 19 || text[0] == '0') {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

// Signal 0 only tests for existence. A process of another user fails with EPERM and so counts as
// alive.
bool processGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Returns true when the file at `path` is a stale temporary: a regular file whose
// writer no longer holds its lock. Writers of the named form lock it until
// they close it.
bool unlocked(const std::string& path) {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a pipe of that name from stalling
    // the sweep.
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    // LOCK_NB makes a held lock an immediate "no" instead of a wait.
    return ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

} // namespace

std::string temporaryNameFor(const std::string& target) {
    static std::atomic<unsigned long long> counter{1};
    return ExtractFilePath(target) + "." + namePrefix(ExtractFileName(target)) + "." +
           std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + kSuffix;
}

pid_t temporaryOwner(const std::string& fileName) {
    constexpr std::size_t kSuffixSize = sizeof kSuffix - 1;
    // The length test comes first, so that the subtraction in compare cannot wrap below zero.
    if (fileName.size() < 1 + kSuffixSize || fileName[0] != '.' ||
        fileName.compare(fileName.size() - kSuffixSize, kSuffixSize, kSuffix) != 0) {
        return 0;
    }
    const std::string stem = fileName.substr(0, fileName.size() - kSuffixSize);
    // Searching from the right lets the target's name hold dots and dashes itself. In
    // ".song.mp3.4242-7" the dot is at 9 and the dash at 14, giving process 4242 and number 7.
    const auto dot = stem.rfind('.');
    const auto dash = stem.rfind('-');
    // At least one character of the target's own name before the numbers.
    if (dot == std::string::npos || dot < 2 || dash == std::string::npos || dash < dot) {
        return 0;
    }
    unsigned long long pid = 0;
    unsigned long long number = 0;
    if (!parseNumber(stem.substr(dot + 1, dash - dot - 1), pid) ||
        !parseNumber(stem.substr(dash + 1), number) || pid > 0x7FFFFFFF) {
        return 0;
    }
    return static_cast<pid_t>(pid);
}

void removeStaleTemporaries(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    const std::string where = folder.empty() ? std::string("./") : folder;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // The folder is marked before it is read, so a second thread does not wait for the sweep,
        // and a folder that cannot be opened is not tried again. The text is the key: "a" and "a/"
        // are two folders.
        if (!swept.insert(where).second) {
            return;
        }
    }
    DIR* dir = ::opendir(where.c_str());
    if (dir == nullptr) {
        return;
    }
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t owner = temporaryOwner(name);
        // The cheap tests on the name and process come first; only files that pass them are
        // opened.
        if (owner == 0 || owner == self || !processGone(owner)) {
            continue;
        }
        const std::string path = where + (where.back() == '/' ? "" : "/") + name;
        if (unlocked(path)) {
            ::unlink(path.c_str());
        }
    }
    ::closedir(dir);
}

FileHandle createNamedTemporary(const std::string& target, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string candidate = temporaryNameFor(target);
        // O_EXCL makes an existing file an error rather than something to overwrite. The next
        // attempt then draws a new number.
        FileHandle fd(::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (fd.valid()) {
            ::flock(fd.get(), LOCK_EX | LOCK_NB);
            name = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    // Set again so that the caller finds the reason for giving up after 64 taken names.
    errno = EEXIST;
    return {};
}

} // namespace ravlo::io::detail
