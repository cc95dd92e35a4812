// SPDX-License-Identifier: MIT

#include "FaultInjection.h"
#include "platform/io/Files.h"
#include "platform/io/Streams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Streams over POSIX file descriptors.

namespace {

std::string errorText(const char* what, int code) {
    return std::string(what) + ": " + std::strerror(code);
}

int openFlags(std::uint16_t mode) {
    // Compared as a whole before the low two bits are taken, because creating is a mode of its own
    // and not one of the access kinds. The bits above those two, such as sharing modes, don't
    // influence the flags.
    if (mode == fmCreate) {
        return O_RDWR | O_CREAT | O_TRUNC;
    }
    switch (mode & 0x3) {
    case fmOpenWrite:
        return O_WRONLY;
    case fmOpenReadWrite:
        return O_RDWR;
    default:
        return O_RDONLY;
    }
}

} // namespace

// Repeats short reads, so a result below Count means the end of the input was reached. An error
// raises even when some bytes have already arrived; the file position has then moved past them.
std::int64_t THandleStream::Read(void* Buffer, std::int64_t Count) {
    auto* out = static_cast<std::uint8_t*>(Buffer);
    std::int64_t done = 0;
    while (done < Count) {
        const ssize_t n = ::read(handle_, out + done, static_cast<std::size_t>(Count - done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Kept in a local, as building the message may change errno.
            const int code = errno;
            throw EReadError(errorText("Read failed", code), code);
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

std::int64_t THandleStream::Write(const void* Buffer, std::int64_t Count) {
    const auto* in = static_cast<const std::uint8_t*>(Buffer);
    std::int64_t done = 0;
    // Asked once per call with content, however many write() calls follow, so the mutation count
    // doesn't depend on how the kernel splits the data.
    if (Count > 0 && ravlo::io::detail::injectFault()) {
        throw EWriteError(errorText("Write failed", EIO), EIO);
    }
    while (done < Count) {
        const ssize_t n = ::write(handle_, in + done, static_cast<std::size_t>(Count - done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int code = errno;
            throw EWriteError(errorText("Write failed", code), code);
        }
        done += n;
    }
    return done;
}

std::int64_t THandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    const int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(handle_, static_cast<off_t>(Offset), whence);
    if (position < 0) {
        throw EInOutError(errorText("Seek failed", errno), errno);
    }
    return position;
}

std::int64_t THandleStream::GetSize() {
    struct stat st {};
    if (::fstat(handle_, &st) != 0) {
        throw EInOutError(errorText("Cannot examine the file", errno), errno);
    }
    return st.st_size;
}

// ftruncate leaves the position alone, so it is moved back when it would lie beyond the new end:
// at position 100, a new size of 40 moves it to 40. Growing keeps the position, and the added part
// reads as zeros.
void THandleStream::SetSize(std::int64_t NewSize) {
    if (ravlo::io::detail::injectFault()) {
        throw EInOutError(errorText("Cannot change the file size", EIO), EIO);
    }
    const std::int64_t position = GetPosition();
    if (::ftruncate(handle_, static_cast<off_t>(NewSize)) != 0) {
        throw EInOutError(errorText("Cannot change the file size", errno), errno);
    }
    if (position > NewSize) {
        Seek(NewSize, soBeginning);
    }
}

void THandleStream::FlushToDisk() {
    // An injected fault skips the fsync but has set errno to EIO, so both failures are reported
    // the same way.
    if (ravlo::io::detail::injectFault() || ::fsync(handle_) != 0) {
        const int code = errno;
        throw EInOutError(errorText("Cannot flush the file", code), code);
    }
}

TFileStream::TFileStream(const std::string& FileName, std::uint16_t Mode)
    : THandleStream(-1), fileName_(FileName) {
    int fd;
    do {
        fd = ::open(FileName.c_str(), openFlags(Mode) | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int code = errno;
        throw EFOpenError(errorText(("Cannot open file \"" + FileName + "\"").c_str(), code), code);
    }
    struct stat st {};
    // Linux lets a directory be opened for reading, and the failure would otherwise show only at
    // the first read. The descriptor is closed by hand here because the destructor doesn't run for
    // an object whose constructor throws.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw EFOpenError("Cannot open file \"" + FileName + "\": it is a directory");
    }
    // Stored only after the checks; until then the base holds -1.
    handle_ = fd;
}

// A negative handle is one that was never opened.
TFileStream::~TFileStream() {
    if (handle_ >= 0) {
        ::close(handle_);
    }
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
    TFileStream file(FileName, fmCreate);
    SaveToStream(file);
}
