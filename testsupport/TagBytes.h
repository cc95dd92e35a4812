// SPDX-License-Identifier: MIT

#pragma once

// Builders of hand-made ID3v2 tags and frames, byte by byte, for the tests
// of every folder that crafts a tag: they need none of our libraries, so a
// wrong builder cannot hide a fault of the tag library it feeds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ravlo::test {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b);
Bytes text(const std::string& s);
Bytes repeat(std::uint8_t value, std::size_t count);
// Bytes [from, from + count) of b.
Bytes slice(const Bytes& b, std::size_t from, std::size_t count);
// Deterministic bytes that are hard to compress and contain 0xFF runs.
Bytes noise(std::size_t count, std::uint32_t seed = 1);

Bytes be32(std::uint32_t v);
Bytes syncsafe(std::uint32_t v);

// A tag header: "ID3", version, revision, flags, syncsafe body size.
Bytes tagHeader(std::uint8_t version, std::uint8_t flags, std::size_t bodySize,
                std::uint8_t revision = 0);
// A whole tag around a body.
Bytes tag(std::uint8_t version, std::uint8_t flags, const Bytes& body);
// Frame with header, additions included in `payload` by the caller.
Bytes frameV3(const std::string& id, const Bytes& payload, std::uint8_t status = 0,
              std::uint8_t format = 0);
Bytes frameV4(const std::string& id, const Bytes& payload, std::uint8_t status = 0,
              std::uint8_t format = 0);

} // namespace ravlo::test
