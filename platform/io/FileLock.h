#pragma once

// An advisory lock on a file or folder (flock), held while the object lives.
// The lock belongs to the open file, not to the process: two threads of one
// process that lock the same path take turns just as two processes do. Only
// those that ask for the lock wait on it; plain readers never do.
//
// A path that cannot be opened, or a file system that keeps no such locks,
// gives a lock that is not held (error() says why): the caller decides
// whether to go on without it.

#include "platform/io/FileHandle.h"

#include <string>

namespace ravlo::io {

class FileLock {
public:
    enum class Wait : bool { no, yes };

    // Opens Path for reading (a folder as well as a file) and takes the
    // exclusive lock; with Wait::yes blocks until every other holder let go.
    explicit FileLock(const std::string& Path, Wait wait = Wait::yes);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return held_; }
    // The errno of the failure, 0 when held.
    int error() const { return error_; }

private:
    FileHandle handle_;
    bool held_ = false;
    int error_ = 0;
};

} // namespace ravlo::io
