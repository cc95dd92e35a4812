// SPDX-License-Identifier: MIT

#include "LeadingTags.h"

#include "platform/io/Id3v2Header.h"

#include <array>

namespace ravlo::audio {

namespace {

using Header = std::array<std::uint8_t, ravlo::io::kId3v2HeaderBytes>;

bool readHeader(std::istream& in, std::int64_t at, Header& tag) {
    // An earlier read that hit the end leaves the stream failed, and seekg does nothing on a
    // failed stream, so the state is cleared first.
    in.clear();
    in.seekg(at);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(tag.data()), tag.size()));
}

} // namespace

// Hops from tag to tag until ten-odd header bytes no longer start with the magic. With tags of
// 1000 and 500 bytes in total, `start` goes 0, 1000, 1500. Tags that reach exactly to the end of
// the file also give nothing, as no further header can be read.
std::optional<std::int64_t> EndOfLeadingId3v2Tags(std::istream& in) {
    std::int64_t start = 0;
    Header tag{};
    for (;;) {
        if (!readHeader(in, start, tag)) {
            return std::nullopt;
        }
        if (!ravlo::io::HasId3v2Magic(tag.data())) {
            return start;
        }
        const auto header = ravlo::io::DecodeId3v2Header(tag.data());
        if (!header) {
            return std::nullopt;
        }
        start += header->TotalBytes();
    }
}

std::optional<std::int64_t> EndOfParsableLeadingTags(std::istream& in) {
    in.clear();
    in.seekg(0, std::ios::end);
    const auto end = static_cast<std::int64_t>(in.tellg());
    if (!in) {
        return std::nullopt;
    }
    std::int64_t start = 0;
    Header tag{};
    // FFmpeg skips what passes the header test; what does not is where its
    // reading starts.
    while (readHeader(in, start, tag)) {
        const auto header = ravlo::io::ProbeId3v2Header(tag.data());
        if (!header) {
            break;
        }
        start += header->TotalBytes();
        // Equality passes: the next header read then fails and the result is the end of the file.
        if (start > end) {
            return std::nullopt;
        }
    }
    // The loop often ends on a failed read, and the caller gets the stream back usable.
    in.clear();
    return start;
}

} // namespace ravlo::audio
