/*
 * Walks the chain of ID3v2 tags, hopping from header to header until ten bytes start no tag.
 */
#include "LeadingTags.h"

#include <array>
#include <cstring>

namespace ravlo::audio {

std::optional<std::int64_t> EndOfLeadingId3v2Tags(std::istream& in) {
    constexpr std::int64_t kHeaderBytes = 10;
    std::int64_t start = 0;
    std::array<std::uint8_t, kHeaderBytes> tag{};
    for (;;) {
        in.clear();
        in.seekg(start);
        if (!in.read(reinterpret_cast<char*>(tag.data()), tag.size()))
            return std::nullopt;
        if (std::memcmp(tag.data(), "ID3", 3) != 0)
            return start;
        if ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80)
            return std::nullopt;
        // Each byte carries seven bits: 0, 0, 2, 1 gives 257, so without a footer the next header
        // is 267 bytes on.
        const std::int64_t size =
            (std::int64_t{tag[6]} << 21) | (tag[7] << 14) | (tag[8] << 7) | tag[9];
        const bool footer = (tag[5] & 0x10) != 0;
        start += kHeaderBytes * (footer ? 2 : 1) + size;
    }
}

} // namespace ravlo::audio
