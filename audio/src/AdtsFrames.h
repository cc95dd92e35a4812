// SPDX-License-Identifier: MIT

#pragma once

// Counting the frames of a raw AAC (ADTS) file by walking its frame headers,
// without FFmpeg's demuxer allocating a packet for every frame.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

namespace ravlo::audio {

// The number of ADTS frames from behind the leading ID3v2 tags to the end of
// the file, when the file is exactly a chain of well-formed frames of one
// raw data block each; nothing otherwise (damage, trailing tags or junk, a
// frame cut short), so the caller can fall back to counting packets.
std::optional<std::int64_t> CountAdtsFrames(const std::string& path);
// The same over bytes already open.
std::optional<std::int64_t> CountAdtsFrames(std::istream& in);

} // namespace ravlo::audio
