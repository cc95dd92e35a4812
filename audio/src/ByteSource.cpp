// SPDX-License-Identifier: MIT

#include "ByteSource.h"

#include <fstream>
#include <streambuf>
#include <sys/stat.h>

namespace ravlo::audio {

namespace {

// Opens independent, seekable input streams over either a named file or a block of memory. The
// factories at the end return a shared, immutable source, and its open() builds a new stream each
// time, so readers share no position. A file is opened again by path on each call and can still
// fail then, which gives null. Memory readers go through a stream buffer laid directly over the
// block.
class FileSource final : public ByteSource {
public:
    explicit FileSource(std::string path) : path_(std::move(path)) {}
    std::unique_ptr<std::istream> open() const override {
        auto in = std::make_unique<std::ifstream>(path_, std::ios::binary);
        if (!*in) {
            return nullptr;
        }
        return in;
    }

private:
    std::string path_;
};

// A read-only, seekable view of memory; nothing is copied.
class SpanBuf final : public std::streambuf {
public:
    explicit SpanBuf(std::span<const std::uint8_t> bytes) {
        // The get area is never written through: std::streambuf only takes
        // non-const pointers.
        auto* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
        setg(begin, begin, begin + bytes.size());
    }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        // Both tellg and end-relative seeks arrive here: for a 100-byte block, seeking to end with
        // offset 0 gives 100, and tellg then returns 100.
        const off_type base = dir == std::ios_base::beg   ? 0
                              : dir == std::ios_base::cur ? gptr() - eback()
                                                          : egptr() - eback();
        return seekpos(pos_type(base + off), std::ios_base::in);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
        const off_type at = pos;
        // The position just past the last byte is valid; anything beyond fails and leaves the read
        // position unchanged.
        if (at < 0 || at > egptr() - eback()) {
            return pos_type(off_type(-1));
        }
        setg(eback(), eback() + at, egptr());
        return pos;
    }
};

class SpanStream final : public std::istream {
public:
    // The base class is built before buf_, so it starts with no buffer, which sets badbit; rdbuf()
    // then attaches buf_ and clears that state.
    explicit SpanStream(std::span<const std::uint8_t> bytes) : std::istream(nullptr), buf_(bytes) {
        rdbuf(&buf_);
    }

private:
    SpanBuf buf_;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::unique_ptr<std::istream> open() const override {
        return std::make_unique<SpanStream>(bytes_);
    }

private:
    std::span<const std::uint8_t> bytes_;
};

} // namespace

std::shared_ptr<const ByteSource> FileBytes(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return nullptr;
    }
    return std::make_shared<FileSource>(path);
}

std::shared_ptr<const ByteSource> MemoryBytes(std::span<const std::uint8_t> bytes) {
    return std::make_shared<MemorySource>(bytes);
}

} // namespace ravlo::audio
