#include "LeadingTags.h"

#include <array>
#include <cstring>

namespace ravlo::audio {

namespace {

constexpr std::int64_t kHeaderBytes = 10;

// The size of the tag whose header is `tag`, header and footer included;
// nothing when the size is not syncsafe.
std::optional<std::int64_t> tagBytes(const std::array<std::uint8_t, kHeaderBytes>& tag) {
    if ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) {
        return std::nullopt;
    }
    const std::int64_t size =
        (std::int64_t{tag[6]} << 21) | (tag[7] << 14) | (tag[8] << 7) | tag[9];
    const bool footer = (tag[5] & 0x10) != 0;
    return kHeaderBytes * (footer ? 2 : 1) + size;
}

bool readHeader(std::istream& in, std::int64_t at, std::array<std::uint8_t, kHeaderBytes>& tag) {
    in.clear();
    in.seekg(at);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(tag.data()), tag.size()));
}

} // namespace

std::optional<std::int64_t> EndOfLeadingId3v2Tags(std::istream& in) {
    std::int64_t start = 0;
    std::array<std::uint8_t, kHeaderBytes> tag{};
    for (;;) {
        if (!readHeader(in, start, tag)) {
            return std::nullopt;
        }
        if (std::memcmp(tag.data(), "ID3", 3) != 0) {
            return start;
        }
        const auto bytes = tagBytes(tag);
        if (!bytes) {
            return std::nullopt;
        }
        start += *bytes;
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
    std::array<std::uint8_t, kHeaderBytes> tag{};
    // A header FFmpeg takes for a tag: the magic, version bytes other than
    // 0xFF and a syncsafe size; what is not one is where its reading starts.
    while (readHeader(in, start, tag) && std::memcmp(tag.data(), "ID3", 3) == 0 && tag[3] != 0xFF &&
           tag[4] != 0xFF) {
        const auto bytes = tagBytes(tag);
        if (!bytes) {
            break;
        }
        start += *bytes;
        if (start > end) {
            return std::nullopt;
        }
    }
    in.clear();
    return start;
}

} // namespace ravlo::audio
