// SPDX-License-Identifier: MIT

#pragma once

// An advisory lock on a file or folder (flock), held while the object lives.
// The lock belongs to the open file, not to the process: two threads of one
// process that lock the same path take turns just as two processes do. Only
// those that ask for the lock wait on it; plain readers never do.
//
// A path that cannot be opened, or a file system that keeps no such locks,
// gives a lock that is not held (error() says why): the caller decides
// whether to go on without it.

#include <ravlo/platform/io/FileHandle.h>

#include <string>

namespace ravlo::io {

// An exclusive advisory lock (flock) on a file or folder, held while the
// object lives; it also ends when the process does.
class FileLock {
public:
    // Whether to wait for the lock.
    enum class Wait : bool { no, yes };
    // How Path is opened: for reading (a folder as well as a file), or as a
    // lock file, made when missing and opened for writing (network file
    // systems lock only files open for writing).
    enum class Open : bool { reading, lockFile };

    // Opens Path and takes the exclusive lock; with Wait::yes blocks until
    // every other holder let go.
    explicit FileLock(const std::string& Path, Wait wait = Wait::yes, Open open = Open::reading);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return held_; } // the lock was taken
    // The errno of the failure, 0 when held.
    int error() const { return error_; }

private:
    FileHandle handle_;
    bool held_ = false;
    int error_ = 0;
};

} // namespace ravlo::io
