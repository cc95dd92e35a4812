// SPDX-License-Identifier: MIT

#include "TagBytes.h"

namespace ravlo::test {

// Assembles ID3v2 test data from small byte vectors: the integer encoders feed the header and
// frame builders, and operator+ joins the pieces in file order. Sizes written into headers count
// only the body or payload, and identifiers are copied without a length check.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes repeat(std::uint8_t value, std::size_t count) {
    return Bytes(count, value);
}

// Unchecked: the caller keeps from + count within b.size().
Bytes slice(const Bytes& b, std::size_t from, std::size_t count) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(from + count));
}

Bytes noise(std::size_t count, std::uint32_t seed) {
    Bytes out(count);
    // The + 1 keeps seed 0 from starting the xorshift at 0, where it would stay.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x % 7 == 0 ? 0xFF : x >> 11);
    }
    return out;
}

Bytes be32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// Seven bits per byte, top bit clear: 300 = 2 * 128 + 44 gives 00 00 02 2C. Bits from 28 up are
// dropped.
Bytes syncsafe(std::uint32_t v) {
    return {std::uint8_t((v >> 21) & 0x7F), std::uint8_t((v >> 14) & 0x7F),
            std::uint8_t((v >> 7) & 0x7F), std::uint8_t(v & 0x7F)};
}

Bytes tagHeader(std::uint8_t version, std::uint8_t flags, std::size_t bodySize,
                std::uint8_t revision) {
    return text("ID3") + Bytes{version, revision, flags} +
           syncsafe(static_cast<std::uint32_t>(bodySize));
}

Bytes tag(std::uint8_t version, std::uint8_t flags, const Bytes& body) {
    return tagHeader(version, flags, body.size()) + body;
}

Bytes frameV3(const std::string& id, const Bytes& payload, std::uint8_t status,
              std::uint8_t format) {
    return text(id) + be32(static_cast<std::uint32_t>(payload.size())) + Bytes{status, format} +
           payload;
}

// Differs from frameV3 only in the size field: 200 bytes give 00 00 01 48 here, 00 00 00 C8 there.
Bytes frameV4(const std::string& id, const Bytes& payload, std::uint8_t status,
              std::uint8_t format) {
    return text(id) + syncsafe(static_cast<std::uint32_t>(payload.size())) + Bytes{status, format} +
           payload;
}

} // namespace ravlo::test
