// SPDX-License-Identifier: MIT

#pragma once

// Where a stream's bytes come from: a file by name, or a block of memory the
// caller keeps alive. Every open gives a reader of its own, so the length
// scan can walk the bytes while the decoder holds its place.

#include <cstdint>
#include <istream>
#include <memory>
#include <span>
#include <string>

namespace ravlo::audio {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // A new reader at the first byte; null when the bytes cannot be read.
    virtual std::unique_ptr<std::istream> open() const = 0;
};

// Null unless `path` names a regular file: directories, devices and fifos
// are no audio files (and a fifo would block).
std::shared_ptr<const ByteSource> FileBytes(const std::string& path);
// `bytes` must outlive every reader.
std::shared_ptr<const ByteSource> MemoryBytes(std::span<const std::uint8_t> bytes);

} // namespace ravlo::audio
