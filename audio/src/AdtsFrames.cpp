// SPDX-License-Identifier: MIT

#include "AdtsFrames.h"

#include "LeadingTags.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace ravlo::audio {

namespace {
constexpr std::size_t kHeaderBytes = 7;
constexpr std::size_t kChunkBytes = 1 << 16;
} // namespace

std::optional<std::int64_t> CountAdtsFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return CountAdtsFrames(in);
}

std::optional<std::int64_t> CountAdtsFrames(std::istream& in) {
    in.seekg(0, std::ios::end);
    const auto end = static_cast<std::int64_t>(in.tellg());
    if (!in || end <= 0) {
        return std::nullopt;
    }
    const auto start = EndOfLeadingId3v2Tags(in);
    if (!start) {
        return std::nullopt;
    }
    // The file is read in chunks; `window` holds bytes from `windowStart`.
    std::vector<std::uint8_t> window(kChunkBytes);
    std::int64_t windowStart = 0;
    std::int64_t filled = 0;
    std::int64_t frames = 0;
    for (std::int64_t at = *start; at != end;) {
        if (at + static_cast<std::int64_t>(kHeaderBytes) > end) {
            return std::nullopt; // a frame runs past the end, or trailing bytes
        }
        if (at < windowStart ||
            at + static_cast<std::int64_t>(kHeaderBytes) > windowStart + filled) {
            in.clear();
            in.seekg(at);
            in.read(reinterpret_cast<char*>(window.data()),
                    static_cast<std::streamsize>(window.size()));
            windowStart = at;
            filled = in.gcount();
            if (filled < static_cast<std::int64_t>(kHeaderBytes)) {
                return std::nullopt;
            }
        }
        const std::uint8_t* h = window.data() + (at - windowStart);
        // Sync word and layer 0; one raw data block, the most FFmpeg's
        // decoder takes; a length that covers at least the header.
        if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0 || (h[6] & 3) != 0) {
            return std::nullopt;
        }
        const std::int64_t length = ((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5);
        const std::int64_t headerLength = (h[1] & 1) ? 7 : 9;
        if (length < headerLength) {
            return std::nullopt;
        }
        at += length;
        if (at > end) {
            return std::nullopt;
        }
        ++frames;
    }
    return frames > 0 ? std::optional<std::int64_t>(frames) : std::nullopt;
}

} // namespace ravlo::audio
