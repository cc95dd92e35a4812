// SPDX-License-Identifier: MIT

#pragma once

#include "platform/io/Streams.h"

#include <cstdint>
#include <vector>

namespace ravlo::detail {

// Reads a tag body sequentially from a file through a window of 65536 bytes,
// so memory beyond the frames' own data stays bounded whatever the tag's
// size. With `unsync` (whole-tag unsynchronisation of version 3) the guard
// bytes are removed as the window fills: a 0x00 after 0xFF is dropped when
// the byte after it is 0x00 or at least 0xE0; the body's last byte always
// stays. The result equals one pass over the whole body, and the file is
// read once.
class ReadWindow {
public:
    static constexpr std::size_t kWindowSize = 65536;

    ReadWindow(TStream& file, std::uint32_t bodySize, bool unsync);

    // Returns true when the body has no byte left to give.
    bool atEnd();
    // Returns true when the body has more than `count` bytes left (count small: the
    // window is topped up to see them).
    bool hasMoreThan(std::size_t count);
    // An upper bound of the bytes the body has left: exact without
    // unsynchronisation, where every raw byte is a body byte; with it, the
    // guards among the bytes not yet read are not known until they are.
    std::uint64_t remainingAtMost() const;
    // Bytes given out so far.
    std::uint64_t consumed() const { return consumed_; }

    // Throws EReadError when the body has fewer bytes left.
    void read(std::uint8_t* destination, std::size_t count);
    // Reads what is left of `count` bytes; returns the number read.
    std::size_t readUpTo(std::uint8_t* destination, std::size_t count);
    // Reads and drops the rest of the body; returns the number of bytes it
    // gave.
    std::uint64_t skipRest();

    // Body bytes read from the file so far.
    std::uint64_t rawBytesRead() const { return rawRead_; }

private:
    // Moves the unread bytes to the front and appends the next piece of the
    // file; at the body's end it does nothing.
    void refill();
    // Runs the guard filter over raw bytes, appending the output to window_.
    void filter(const std::uint8_t* raw, std::size_t count, bool endOfBody);

    TStream& file_;
    std::uint32_t bodySize_;
    bool unsync_;
    std::uint64_t rawRead_ = 0;
    std::uint64_t consumed_ = 0;
    std::vector<std::uint8_t> raw_;
    std::vector<std::uint8_t> window_;
    std::size_t windowPos_ = 0;
    // Filter state: the raw byte waiting for its successor, and the one
    // before it.
    bool havePending_ = false;
    std::uint8_t pending_ = 0;
    std::uint8_t beforePending_ = 0;
};

} // namespace ravlo::detail
