// SPDX-License-Identifier: MIT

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

// Offset of the first byte FFmpeg would not parse as an ID3v2 tag at the
// start of `in`: behind every tag whose header it takes for one, so a
// demuxer opened there parses none. A damaged header ends the tags (FFmpeg
// reads it as audio); nothing when a tag runs past the end, since FFmpeg
// would parse the rest of the file as that tag.
std::optional<std::int64_t> EndOfParsableLeadingTags(std::istream& in);

} // namespace ravlo::audio
