// SPDX-License-Identifier: MIT

#pragma once

// The exact decoded length of an MP3 from its LAME/Xing info header, so the
// file need not be read through to count its frames.

#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>

namespace ravlo::audio {

// `frame` holds the bytes of the file's first MPEG frame and what follows
// (at least 200 bytes where the file has them); `bytesFromFrame` counts the
// file's bytes from that frame to the end, less a trailing ID3v1 tag.
// Gives the frames FFmpeg's decoder yields: the header's frame count times
// the frame's samples, less the encoder delay and padding it records.
// Nothing when there is no complete LAME-style header, or when its byte
// count disagrees with the file (cut, or other streams appended), since the
// frame count then does not describe what will be decoded.
std::optional<std::int64_t> Mp3InfoLength(std::span<const std::uint8_t> frame,
                                          std::uint64_t bytesFromFrame);

// Reads what Mp3InfoLength needs from the file at `path`: skips the ID3v2
// tags at its start and requires an MPEG frame right behind them.
std::optional<std::int64_t> Mp3InfoLengthOfFile(const std::string& path);
// The same over bytes already open.
std::optional<std::int64_t> Mp3InfoLengthOf(std::istream& in);

} // namespace ravlo::audio
