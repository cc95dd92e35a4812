// SPDX-License-Identifier: MIT

#pragma once

// Small file helpers and the file attributes (read-only, hidden, system,
// directory, archive) the libraries keep on a file.
//
// Attributes on Linux:
// - faReadOnly is the permission bits: set means no write bit for anyone,
//   clearing it gives the owner write permission back. (Root ignores
//   permissions, so the bits, not access(), are the truth.)
// - faHidden and faSysFile live in the extended attribute
//   "user.ravlo.attributes" ("H", "S" or "HS"). On FAT mounts the native
//   DOS attributes are used, on NTFS mounts the driver's attribute xattr.
//   Where none of these exist the two bits read as clear and setting them is
//   quietly skipped: a file system without extended attributes must not make
//   callers fail.

#include <cstdint>
#include <optional>
#include <string>

// File attributes, as FileGetAttr and FileSetAttr have them.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faNormal = 0x80;

// The extended attribute that keeps faHidden and faSysFile.
inline constexpr const char* kRavloAttributesXattr = "user.ravlo.attributes";

// The platform's file routines live in a namespace of their own: their
// names (DeleteFile, FileExists, ...) are common enough to meet another
// library's in one Linux program.
namespace ravlo::io {

// Returns true for an existing regular file (symbolic links followed).
bool FileExists(const std::string& FileName);
// Returns true for an existing folder (symbolic links followed).
bool DirectoryExists(const std::string& DirName);

// The file's attributes, or -1 when the file cannot be examined. Regular
// files always carry faArchive: Linux keeps no "needs backup" mark, so every
// file counts as one to back up.
int FileGetAttr(const std::string& FileName);

// Sets faReadOnly, faHidden and faSysFile as given (other bits ignored).
// Returns 0, or the errno of the failure. Missing support for extended
// attributes is not a failure.
int FileSetAttr(const std::string& FileName, int Attr);

// Size in bytes of a regular file (symbolic links followed); -1 when the
// name is empty or holds a zero byte, names no regular file (a folder, a
// device, a pipe) or cannot be examined. The one way the libraries ask for
// a file's size.
std::int64_t FileSizeOf(const std::string& FileName);

// Removes the file (not a folder); false with errno set when that fails.
bool DeleteFile(const std::string& FileName);
// Atomic replacement of NewName when both are on one file system.
bool RenameFile(const std::string& OldName, const std::string& NewName);

// What tells one state of a file from another: which file it is (device
// and inode, so a file replaced under its name differs) and its size,
// modification and change times (nanoseconds). A file that a writer touched
// since an identity was taken shows a different one.
struct FileIdentity {
    std::uint64_t device = 0;                             // st_dev
    std::uint64_t inode = 0;                              // st_ino
    std::int64_t size = 0;                                // bytes
    std::int64_t modified = 0;                            // st_mtim, nanoseconds
    std::int64_t changed = 0;                             // st_ctim, nanoseconds
    bool operator==(const FileIdentity&) const = default; // the same file in the same state
    // The same file, whatever its content: device and inode.
    bool sameFile(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

// The identity of an open file, or of the file a name leads to (symbolic
// links followed); nothing when it cannot be examined.
//@{
std::optional<FileIdentity> IdentityOf(int Handle);
std::optional<FileIdentity> IdentityOf(const std::string& FileName);
//@}
// One step of a copy the kernel makes between two open files: up to Count
// bytes from From at FromPos to To at ToPos, both positions advanced by what
// was copied. Returns the bytes copied, 0 at the end of From, or -1 with
// errno set (ENOSYS, EXDEV, EINVAL and the like where the kernel cannot copy
// between these files: the caller then copies through memory).
std::int64_t CopyFileRange(int From, std::int64_t& FromPos, int To, std::int64_t& ToPos,
                           std::int64_t Count);

// Folder part of a path including its trailing '/', empty when there is none.
std::string ExtractFilePath(const std::string& FileName);
// Name without its folder.
std::string ExtractFileName(const std::string& FileName);

} // namespace ravlo::io
