#pragma once

// Where a raw audio stream starts behind the ID3v2 tags in front of it, as
// FFmpeg's raw MP3 and ADTS readers skip them.

#include <cstdint>
#include <istream>
#include <optional>

namespace ravlo::audio {

// Offset of the first byte after the ID3v2 tags at the start of `in`;
// nothing when a tag header is damaged or the file ends inside the tags.
std::optional<std::int64_t> EndOfLeadingId3v2Tags(std::istream& in);

} // namespace ravlo::audio
