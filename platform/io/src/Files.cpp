// SPDX-License-Identifier: MIT

#include "platform/io/Files.h"

#include "FaultInjection.h"
#include "platform/io/ByteOrder.h"
#include "platform/io/FileHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Not in every kernel's magic.h.
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfs3Magic = 0x7366746E;
constexpr long kNtfsMagic = 0x5346544E;
constexpr long kFuseMagic = 0x65735546; // ntfs-3g mounts through FUSE

// The NTFS drivers (ntfs-3g, ntfs3) publish the file's attribute word here.
constexpr const char* kNtfsAttribXattr = "system.ntfs_attrib_be";
// DOS attribute bits, shared by FAT and NTFS.
constexpr std::uint32_t kDosHidden = 0x02;
constexpr std::uint32_t kDosSystem = 0x04;

// Per thread, so a test counts and fails only the mutations of its own thread.
thread_local std::int64_t tlMutations = 0;
// The number of the call to injectFault that fails; 0 means none.
thread_local std::int64_t tlFailAt = 0;

bool unsupported(int code) {
    return code == ENOTSUP || code == EOPNOTSUPP || code == ENOSYS;
}

// Grouped by the way the attributes are reached: exFAT counts as fat because it is asked through
// the same ioctl.
enum class FsKind { other, fat, ntfs };

FsKind fileSystemKind(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) {
        // An unknown file system counts as `other`, which sends the callers to the extended
        // attribute.
        return FsKind::other;
    }
    const auto magic = static_cast<long>(fs.f_type);
    if (magic == MSDOS_SUPER_MAGIC || magic == kExfatMagic) {
        return FsKind::fat;
    }
    // Any FUSE mount lands here, not just NTFS. On one that lacks the NTFS attribute the xattr
    // read fails and the callers fall back.
    if (magic == kNtfs3Magic || magic == kNtfsMagic || magic == kFuseMagic) {
        return FsKind::ntfs;
    }
    return FsKind::other;
}

int dosBitsToAttr(std::uint32_t dos) {
    return ((dos & kDosHidden) ? faHidden : 0) | ((dos & kDosSystem) ? faSysFile : 0);
}

// Native DOS attributes: FAT through its ioctl, NTFS through its xattr.
// Returns false when the file system offers neither.
bool getNativeAttributes(int fd, int& attr) {
    switch (fileSystemKind(fd)) {
    case FsKind::fat: {
        std::uint32_t dos = 0;
        if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &dos) != 0) {
            return false;
        }
        attr = dosBitsToAttr(dos);
        return true;
    }
    case FsKind::ntfs: {
        unsigned char be[4];
        // Also catches an error: -1 is converted to unsigned for the comparison and can't equal 4.
        if (::fgetxattr(fd, kNtfsAttribXattr, be, sizeof be) != sizeof be) {
            return false;
        }
        attr = dosBitsToAttr(ravlo::io::ReadBE32(be));
        return true;
    }
    case FsKind::other:
        break;
    }
    return false;
}

// Replaces just the two bits handled here and keeps the others of the word: 0x23 with only
// faSysFile set becomes 0x21, then 0x25. That is why setNativeAttributes reads the word before it
// writes it.
std::uint32_t withDosBits(std::uint32_t dos, int attr) {
    dos &= ~(kDosHidden | kDosSystem);
    return dos | ((attr & faHidden) ? kDosHidden : 0) | ((attr & faSysFile) ? kDosSystem : 0);
}

// False means nothing was stored natively, and FileSetAttr then uses the extended attribute
// instead.
bool setNativeAttributes(int fd, int attr) {
    switch (fileSystemKind(fd)) {
    case FsKind::fat: {
        std::uint32_t dos = 0;
        if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &dos) != 0) {
            return false;
        }
        dos = withDosBits(dos, attr);
        return ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &dos) == 0;
    }
    case FsKind::ntfs: {
        unsigned char be[4];
        if (::fgetxattr(fd, kNtfsAttribXattr, be, sizeof be) != sizeof be) {
            return false;
        }
        ravlo::io::WriteBE32(be, withDosBits(ravlo::io::ReadBE32(be), attr));
        return ::fsetxattr(fd, kNtfsAttribXattr, be, sizeof be, 0) == 0;
    }
    case FsKind::other:
        break;
    }
    return false;
}

int xattrAttributes(const std::string& name) {
    char value[8];
    // A missing attribute, or a value longer than the buffer, gives -1; the loop then doesn't run
    // and no bits are reported.
    const ssize_t n = ::getxattr(name.c_str(), kRavloAttributesXattr, value, sizeof value);
    int attr = 0;
    for (ssize_t i = 0; i < n; ++i) {
        if (value[i] == 'H') {
            attr |= faHidden;
        } else if (value[i] == 'S') {
            attr |= faSysFile;
        }
    }
    return attr;
}

// Returns 0 or an errno value. Hidden and system together are stored as "HS"; with neither, the
// attribute is removed instead of being left empty.
int setXattrAttributes(const std::string& name, int attr) {
    std::string value;
    if (attr & faHidden) {
        value += 'H';
    }
    if (attr & faSysFile) {
        value += 'S';
    }
    const int rc = value.empty() ? ::removexattr(name.c_str(), kRavloAttributesXattr)
                                 : ::setxattr(name.c_str(), kRavloAttributesXattr, value.data(),
                                              value.size(), 0);
    // Removing an attribute that isn't there is no error. Nor is a file system without extended
    // attributes, where the call returns 0 although the bits are not kept.
    if (rc != 0 && !(value.empty() && errno == ENODATA) && !unsupported(errno)) {
        return errno;
    }
    return 0;
}

} // namespace

namespace ravlo::io::detail {

// Counts even when no failure is set. The test is for equality, so one call fails and later ones
// go on: after FailMutationNumber(3), calls 1 and 2 pass, 3 fails and 4 passes.
bool injectFault() {
    ++tlMutations;
    if (tlFailAt != 0 && tlMutations == tlFailAt) {
        errno = EIO;
        return true;
    }
    return false;
}

} // namespace ravlo::io::detail

namespace ravlo::io::testing {

// Restarts the count, so `n` is relative to this call. With 0 nothing fails, and MutationCount
// afterwards tells how many points of failure a run has.
void FailMutationNumber(std::int64_t n) {
    tlFailAt = n;
    tlMutations = 0;
}

std::int64_t MutationCount() {
    return tlMutations;
}

} // namespace ravlo::io::testing

namespace ravlo::io {

// stat follows symbolic links, so a link to a regular file counts and a dangling one doesn't. Any
// error, such as a folder that can't be searched, also reads as false.
bool FileExists(const std::string& FileName) {
    struct stat st {};
    return ::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& DirName) {
    struct stat st {};
    return ::stat(DirName.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int FileGetAttr(const std::string& FileName) {
    struct stat st {};
    if (::stat(FileName.c_str(), &st) != 0) {
        return -1;
    }
    int attr = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
    // Read-only means that nobody has a write bit; it doesn't tell whether the caller may write.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        attr |= faReadOnly;
    }
    int native = 0;
    const ravlo::io::FileHandle fd = OpenForReading(FileName);
    // Where the file system has attributes of its own they decide alone, and the extended
    // attribute isn't consulted. A file that can't be opened for reading is still asked by name
    // below.
    if (fd.get() >= 0 && getNativeAttributes(fd.get(), native)) {
        return attr | native;
    }
    return attr | xattrAttributes(FileName);
}

// Returns 0 or an errno value. Example: a 0444 file set to read-only and hidden is made 0644,
// receives the attribute and goes back to 0444.
int FileSetAttr(const std::string& FileName, int Attr) {
    struct stat st {};
    if (::stat(FileName.c_str(), &st) != 0) {
        return errno;
    }
    mode_t mode = st.st_mode & 07777;
    // Read-only takes away the write bits of all three classes. Clearing it gives back only the
    // owner's, and only if none is set: 0444 becomes 0644, while 0464 stays.
    if (Attr & faReadOnly) {
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    } else if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        mode |= S_IWUSR;
    }
    // Linux lets an owner without privilege change a user.* attribute only
    // while the file has a write bit: the attribute is set while the file is
    // writable, and the final mode comes after it.
    const mode_t before = st.st_mode & 07777;
    const mode_t writable =
        (before & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 ? before : mode_t(before | S_IWUSR);
    if (writable != before && ::chmod(FileName.c_str(), writable) != 0) {
        return errno;
    }
    const ravlo::io::FileHandle fd = OpenForReading(FileName);
    int rc = 0;
    if (!(fd.get() >= 0 && setNativeAttributes(fd.get(), Attr))) {
        rc = setXattrAttributes(FileName, Attr);
    }
    const mode_t last = rc == 0 ? mode : before; // a failure leaves the mode as it was
    // Skipped when the file already has its final mode. An earlier error is kept in preference to
    // one from this chmod.
    if (last != writable && ::chmod(FileName.c_str(), last) != 0 && rc == 0) {
        rc = errno;
    }
    return rc;
}

std::int64_t FileSizeOf(const std::string& FileName) {
    // A zero byte would end the name early and ask about another file.
    if (FileName.empty() || FileName.find('\0') != std::string::npos) {
        return -1;
    }
    struct stat st {};
    // -1 marks failure because 0 is the valid size of an empty file.
    if (::stat(FileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    return st.st_size;
}

namespace {

std::optional<FileIdentity> identityFrom(int rc, const struct stat& st) {
    // After a failed stat call `st` holds nothing of the file, so it isn't read.
    if (rc != 0) {
        return std::nullopt;
    }
    constexpr std::int64_t kNano = 1000000000;
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    // Widened before multiplying so that the product is computed in 64 bits.
    id.modified = std::int64_t(st.st_mtim.tv_sec) * kNano + st.st_mtim.tv_nsec;
    // The change time also moves when the content or the mode changes, and unlike the modification
    // time it can't be set by a program through utimensat. It shows an edit whose modification
    // time was put back.
    id.changed = std::int64_t(st.st_ctim.tv_sec) * kNano + st.st_ctim.tv_nsec;
    return id;
}

} // namespace

// Describes the file that is open, even after its name has been given to another; the overload
// below describes what the name shows now. Comparing the two reveals a replacement.
std::optional<FileIdentity> IdentityOf(int Handle) {
    struct stat st {};
    const int rc = ::fstat(Handle, &st);
    return identityFrom(rc, st);
}

std::optional<FileIdentity> IdentityOf(const std::string& FileName) {
    struct stat st {};
    const int rc = ::stat(FileName.c_str(), &st);
    return identityFrom(rc, st);
}

bool DeleteFile(const std::string& FileName) {
    return ::unlink(FileName.c_str()) == 0;
}

// An existing file at NewName is replaced in one step. Both names must be on the same file system.
// On failure errno holds the reason, which FileReplacement::commit reads.
bool RenameFile(const std::string& OldName, const std::string& NewName) {
    if (ravlo::io::detail::injectFault()) {
        return false;
    }
    return ::rename(OldName.c_str(), NewName.c_str()) == 0;
}

// Returns the bytes copied, which may be fewer than Count, 0 at the end of the source, or -1 with
// errno set. Both positions advance by what was copied; the descriptors' own offsets are not used.
std::int64_t CopyFileRange(int From, std::int64_t& FromPos, int To, std::int64_t& ToPos,
                           std::int64_t Count) {
    if (ravlo::io::detail::injectFault()) {
        return -1;
    }
    loff_t in = FromPos;
    loff_t out = ToPos;
    const ssize_t n = ::copy_file_range(From, &in, To, &out, static_cast<std::size_t>(Count), 0);
    FromPos = in;
    ToPos = out;
    return n;
}

// Keeps the trailing slash, so path and name join to the original: "a/b.txt" gives "a/" and
// "b.txt". A bare name gives an empty path, which callers must turn into "." before opening it as
// a folder.
std::string ExtractFilePath(const std::string& FileName) {
    const auto slash = FileName.find_last_of('/');
    return slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& FileName) {
    const auto slash = FileName.find_last_of('/');
    return slash == std::string::npos ? FileName : FileName.substr(slash + 1);
}

FileHandle OpenForReading(const std::string& name) {
    // O_NONBLOCK makes opening a pipe return at once instead of waiting for a writer.
    return FileHandle(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

// Reads at a given offset without moving the descriptor's position. On failure the buffer may
// already be partly filled.
bool ReadExactlyAt(int fd, void* buffer, std::size_t count, std::int64_t offset) {
    auto* at = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        const ssize_t got = ::pread(fd, at, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                // pread doesn't set errno at the end of the file; 0 lets the caller tell a file
                // that is too short from a read error.
                errno = 0;
            }
            return false;
        }
        at += got;
        count -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

} // namespace ravlo::io
