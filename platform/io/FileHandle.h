// SPDX-License-Identifier: MIT

#pragma once

// A POSIX file descriptor that closes itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <utility>

namespace ravlo::io {

// The owner of a file descriptor: closes it when it goes.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {} // takes fd over
    ~FileHandle() { reset(); }
    //@{
    // Takes other's descriptor over; other is left empty.
    FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    //@}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return fd_; }         // the descriptor, -1 when empty
    bool valid() const { return fd_ >= 0; } // holds a descriptor
    // Gives the descriptor up without closing it (to an owner of another
    // kind, a stdio stream); the handle is left empty.
    [[nodiscard]] int release() { return std::exchange(fd_, -1); }
    // Closes the held descriptor and takes fd over.
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Opens name for reading, close-on-exec and without waiting on a FIFO or a
// device that has no writer; an empty handle (errno says why) when it
// cannot.
FileHandle OpenForReading(const std::string& name);

// Reads exactly count bytes at offset, retrying interrupted and partial
// reads; false (errno says why, 0 for the end of the file) when it cannot.
bool ReadExactlyAt(int fd, void* buffer, std::size_t count, std::int64_t offset);

} // namespace ravlo::io
