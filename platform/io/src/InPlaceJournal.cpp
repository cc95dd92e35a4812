// SPDX-License-Identifier: MIT

#include "platform/io/InPlaceJournal.h"

#include "platform/io/Files.h"
#include "platform/io/Streams.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace ravlo::io {

namespace {

// The header: marker, device, inode, old size, range start, range length,
// size change, all as 64-bit little-endian words; the range's bytes follow.
constexpr std::array<char, 8> kMarker{'R', 'a', 'v', 'l', 'o', 'J', 'n', 'l'};
constexpr std::size_t kWords = 7;
constexpr std::int64_t kHeaderSize = kWords * 8;
// Room kept free beyond the bytes themselves, for the file system's own
// records of the journal and the file's new blocks.
constexpr std::int64_t kSlack = 256 << 10;
constexpr std::int64_t kPiece = 1 << 20;
constexpr std::size_t kNameMax = 255;
// On the file while its journal stands, naming the journal: a file with
// several names finds its journal under any of them.
constexpr const char* kJournalXattr = "user.ravlo.journal";
const std::string kSuffix = ".ravlo-journal";
const std::string kShortPrefix = ".ravlo-journal-";

std::array<std::uint8_t, kHeaderSize> headerBytes(const std::array<std::uint64_t, kWords>& w) {
    std::array<std::uint8_t, kHeaderSize> out{};
    for (std::size_t i = 0; i < kWords; ++i) {
        for (std::size_t b = 0; b < 8; ++b) {
            out[i * 8 + b] = static_cast<std::uint8_t>(w[i] >> (8 * b));
        }
    }
    return out;
}

std::array<std::uint64_t, kWords> headerWords(const std::uint8_t* bytes) {
    std::array<std::uint64_t, kWords> w{};
    for (std::size_t i = 0; i < kWords; ++i) {
        for (std::size_t b = 0; b < 8; ++b) {
            w[i] |= std::uint64_t(bytes[i * 8 + b]) << (8 * b);
        }
    }
    return w;
}

std::string resolved(const std::string& target) {
    char buffer[PATH_MAX];
    return ::realpath(target.c_str(), buffer) != nullptr ? std::string(buffer) : target;
}

void syncFolderOf(const std::string& name) {
    const std::string folder = ExtractFilePath(name);
    FileHandle dir(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get()); // makes the name's coming or going durable; best effort
    }
}

// Count bytes from one file to another, in the kernel where it can. Each
// piece is handed to the disk at once, so the flush that follows finds
// little left to write (only a hint: the flush decides and reports).
void copyBytes(int from, std::int64_t fromPos, int to, std::int64_t toPos, std::int64_t count,
               const std::function<void(std::int64_t)>& copied = {}) {
    std::vector<std::uint8_t> buffer;
    while (count > 0) {
        const std::int64_t chunk = std::min(count, kPiece);
        const std::int64_t n = CopyFileRange(from, fromPos, to, toPos, chunk);
        if (n > 0) {
            ::sync_file_range(to, toPos - n, n, SYNC_FILE_RANGE_WRITE);
            count -= n;
            if (copied) {
                copied(n);
            }
            continue;
        }
        if (n == 0) {
            throw EReadError("The file ended early");
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != ENOSYS && errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP) {
            throw EWriteError(std::string("Copy failed: ") + std::strerror(errno));
        }
        buffer.resize(static_cast<std::size_t>(chunk));
        THandleStream in(from);
        THandleStream out(to);
        in.SetPosition(fromPos);
        in.ReadBuffer(buffer.data(), chunk);
        out.SetPosition(toPos);
        out.WriteBuffer(buffer.data(), chunk);
        fromPos += chunk;
        toPos += chunk;
        count -= chunk;
        if (copied) {
            copied(chunk);
        }
    }
}

// The old bytes and size back into the file, and on the disk.
void putBack(int journal, int file, std::int64_t from, std::int64_t length, std::int64_t size) {
    copyBytes(journal, kHeaderSize, file, from, length);
    THandleStream out(file);
    out.SetSize(size);
    out.FlushToDisk();
}

} // namespace

std::string JournalNameFor(const std::string& target) {
    const std::string real = resolved(target);
    const std::string base = ExtractFileName(real);
    std::string name = "." + base + kSuffix;
    if (name.size() > kNameMax) {
        std::uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (const unsigned char c : base) {
            hash = (hash ^ c) * 1099511628211ull;
        }
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        name = kShortPrefix + std::string(hex);
    }
    return ExtractFilePath(real) + name;
}

InPlaceJournal::InPlaceJournal(const std::string& target, int handle, std::int64_t from,
                               std::int64_t sizeChange,
                               const std::function<void(std::int64_t)>& copied)
    : name_(JournalNameFor(target)), file_(handle), from_(from) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) {
        refuse(std::string("the file cannot be examined: ") + std::strerror(errno));
        return;
    }
    oldSize_ = st.st_size;
    length_ = std::max<std::int64_t>(0, oldSize_ - from);
    const std::int64_t growth = std::max<std::int64_t>(0, sizeChange);
    struct statvfs fs {};
    if (::fstatvfs(handle, &fs) == 0) {
        const auto free = static_cast<std::int64_t>(fs.f_bavail) * std::int64_t(fs.f_frsize);
        const std::int64_t needed = kHeaderSize + length_ + growth + kSlack;
        if (free < needed) {
            refuse("not enough free space for the copy that keeps it safe (" +
                   std::to_string(needed) + " bytes needed, " + std::to_string(free) + " free)");
            return;
        }
        if (fs.f_favail == 0 && fs.f_files != 0) {
            refuse("no inode free for the copy that keeps it safe");
            return;
        }
    }
    journal_.reset(::open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!journal_.valid()) {
        refuse(errno == EEXIST
                   ? std::string("the copy of an earlier interrupted save stands beside it")
                   : "no copy that keeps it safe can be made beside it: " +
                         std::string(std::strerror(errno)));
        return;
    }
    // Held until the journal goes: a journal that is locked is in use.
    ::flock(journal_.get(), LOCK_EX | LOCK_NB);
    // From now on a load under any of the file's names finds the journal,
    // also one a kill left unfinished. Where the file system keeps no
    // attribute, only the name used here finds it.
    ::fsetxattr(handle, kJournalXattr, name_.data(), name_.size(), 0);
    // The copy belongs to the file's owner, and only the owner may read it.
    if (::fchown(journal_.get(), st.st_uid, st.st_gid) != 0) {
        ::fchown(journal_.get(), static_cast<uid_t>(-1), st.st_gid);
    }
    ::fchmod(journal_.get(), st.st_mode & 0600);
    const int reserved = ::posix_fallocate(journal_.get(), 0, kHeaderSize + length_);
    if (reserved == ENOSPC || reserved == EDQUOT) {
        refuse(std::string("no room for the copy that keeps it safe: ") + std::strerror(reserved));
        return;
    }
    if (growth > 0 && ::fallocate(handle, FALLOC_FL_KEEP_SIZE, oldSize_, growth) != 0 &&
        (errno == ENOSPC || errno == EDQUOT)) {
        refuse(std::string("no room for the file to grow: ") + std::strerror(errno));
        return;
    }
    try {
        THandleStream out(journal_.get());
        const auto words = headerBytes({0, std::uint64_t(st.st_dev), std::uint64_t(st.st_ino),
                                        std::uint64_t(oldSize_), std::uint64_t(from_),
                                        std::uint64_t(length_), std::uint64_t(sizeChange)});
        out.SetPosition(0);
        out.WriteBuffer(words.data(), kHeaderSize);
        copyBytes(handle, from_, journal_.get(), kHeaderSize, length_, copied);
        out.FlushToDisk();
        // The marker makes the journal count, once its bytes are on the disk.
        out.SetPosition(0);
        out.WriteBuffer(kMarker.data(), 8);
        out.FlushToDisk();
    } catch (...) {
        refuse("");
        throw;
    }
    syncFolderOf(name_);
    ready_ = true;
}

void InPlaceJournal::refuse(std::string reason) {
    reason_ = std::move(reason);
    if (journal_.valid()) {
        ::fremovexattr(file_, kJournalXattr);
        ::unlink(name_.c_str());
        journal_.reset();
    }
}

void InPlaceJournal::complete() {
    THandleStream(file_).FlushToDisk();
    ::unlink(name_.c_str());
    ::fremovexattr(file_, kJournalXattr);
    journal_.reset();
    ready_ = false;
    syncFolderOf(name_);
}

void InPlaceJournal::abandon() {
    refuse("");
    ready_ = false;
}

bool InPlaceJournal::undo() {
    try {
        putBack(journal_.get(), file_, from_, length_, oldSize_);
    } catch (const EStreamError&) {
        return false;
    }
    ::unlink(name_.c_str());
    ::fremovexattr(file_, kJournalXattr);
    journal_.reset();
    ready_ = false;
    syncFolderOf(name_);
    return true;
}

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Whoever may write the file may set its attribute: a name it gives is taken
// only when it has the form of a journal's, so that a recovery never reads or
// removes anything else.
bool looksLikeJournal(const std::string& name) {
    const std::string base = ExtractFileName(name);
    return !name.empty() && name[0] == '/' && base.size() > 1 && base[0] == '.' &&
           (endsWith(base, kSuffix) || base.rfind(kShortPrefix, 0) == 0);
}

// The journal the file names, else the one beside this name of it.
std::string journalOf(const std::string& target, bool& named) {
    char value[PATH_MAX];
    const ssize_t n = ::getxattr(target.c_str(), kJournalXattr, value, sizeof value);
    std::string name = n > 0 ? std::string(value, static_cast<std::size_t>(n)) : std::string();
    named = n > 0;
    return named && looksLikeJournal(name) ? name : JournalNameFor(target);
}

} // namespace

Recovery RecoverInterruptedRewrite(const std::string& target, std::string* reason) {
    bool named = false;
    const std::string name = journalOf(target, named);
    FileHandle journal(::open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!journal.valid() && errno == EACCES) {
        journal.reset(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    }
    if (!journal.valid()) {
        if (named && errno == ENOENT) {
            ::removexattr(target.c_str(), kJournalXattr); // left by a save killed as it ended
        }
        return Recovery::none;
    }
    const auto fail = [&](std::string why) {
        if (reason != nullptr) {
            *reason = std::move(why);
        }
        return Recovery::failed;
    };
    struct stat own {};
    if (::fstat(journal.get(), &own) != 0 || !S_ISREG(own.st_mode)) {
        return Recovery::none;
    }
    if (::flock(journal.get(), LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? Recovery::busy : fail(std::strerror(errno));
    }
    std::uint8_t bytes[kHeaderSize];
    if (::pread(journal.get(), bytes, kHeaderSize, 0) != kHeaderSize ||
        std::memcmp(bytes, kMarker.data(), 8) != 0) {
        // Never finished, so the file behind it was never touched.
        ::unlink(name.c_str());
        ::removexattr(target.c_str(), kJournalXattr);
        return Recovery::none;
    }
    const auto w = headerWords(bytes);
    const auto oldSize = static_cast<std::int64_t>(w[3]);
    const auto from = static_cast<std::int64_t>(w[4]);
    const auto length = static_cast<std::int64_t>(w[5]);
    const auto change = static_cast<std::int64_t>(w[6]);
    struct stat st {};
    struct stat js {};
    if (::stat(target.c_str(), &st) != 0 || ::fstat(journal.get(), &js) != 0) {
        return fail(std::string("the file cannot be examined: ") + std::strerror(errno));
    }
    // A journal is taken only from someone who could have written the file
    // anyway: one of anyone else (who may add files to the folder but not
    // write the file) would put bytes of their choosing into it.
    const bool couldWrite = js.st_uid == st.st_uid || js.st_uid == ::geteuid() ||
                            (st.st_mode & S_IWOTH) != 0 ||
                            (js.st_gid == st.st_gid && (st.st_mode & S_IWGRP) != 0);
    if (!couldWrite) {
        return Recovery::none;
    }
    if (std::uint64_t(st.st_dev) != w[1] || std::uint64_t(st.st_ino) != w[2]) {
        // Another file took the name since; the journal stays for the file
        // it belongs to, which another of its names may still reach.
        return Recovery::none;
    }
    // A rewrite leaves the file between its old and its new size; any other
    // size is a later writer's, whose work a restore would undo.
    const std::int64_t low = std::min(oldSize, oldSize + change);
    const std::int64_t high = std::max(oldSize, oldSize + change);
    if (st.st_size < low || st.st_size > high || js.st_size < kHeaderSize + length ||
        from + length != oldSize) {
        return fail("the file changed since its interrupted save; the copy " + name + " stays");
    }
    FileHandle file(::open(target.c_str(), O_RDWR | O_CLOEXEC));
    if (!file.valid()) {
        return fail("the file cannot be opened to restore it: " +
                    std::string(std::strerror(errno)));
    }
    try {
        putBack(journal.get(), file.get(), from, length, oldSize);
    } catch (const EStreamError& e) {
        return fail(std::string("the file cannot be restored: ") + e.what());
    }
    ::unlink(name.c_str());
    ::fremovexattr(file.get(), kJournalXattr);
    syncFolderOf(name);
    return Recovery::restored;
}

} // namespace ravlo::io
