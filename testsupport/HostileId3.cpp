// SPDX-License-Identifier: MIT

#include "testsupport/HostileId3.h"

#include <stdexcept>
#include <zlib.h>

namespace ravlo::test {

namespace {

// Builds the tag in memory from the inside out: the frames are collected in one body first and the
// header goes in front last, because each size field needs the finished length of what follows it.
// putFrame and the tag header both write their sizes through putSyncsafe, which spreads a value
// over four bytes of seven bits each, so 300 becomes 0, 0, 2, 44. Bits above the 28th are dropped
// without an error.
void putSyncsafe(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift : {21, 14, 7, 0}) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0x7F));
    }
}

void putFrame(std::vector<std::uint8_t>& out, const char* id, std::uint16_t flags,
              const std::vector<std::uint8_t>& body) {
    // Exactly four characters are copied, so the id must have at least that many. The size that
    // follows leaves out the ten header bytes.
    out.insert(out.end(), id, id + 4);
    putSyncsafe(out, static_cast<std::uint32_t>(body.size()));
    out.push_back(static_cast<std::uint8_t>(flags >> 8));
    out.push_back(static_cast<std::uint8_t>(flags));
    out.insert(out.end(), body.begin(), body.end());
}

} // namespace

std::vector<std::uint8_t> CompressedPrivTag(const std::string& title, int frames,
                                            std::uint32_t declaredBytes, std::size_t zeroBytes) {
    const std::vector<std::uint8_t> zeros(zeroBytes, 0);
    // The worst-case size, so compress2 has enough room; the call then overwrites it with the real
    // length, to which the buffer is cut.
    uLongf packedSize = compressBound(static_cast<uLong>(zeros.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, zeros.data(), static_cast<uLong>(zeros.size()), 9) !=
        Z_OK) {
        throw std::runtime_error("zlib refused to compress");
    }
    packed.resize(packedSize);

    std::vector<std::uint8_t> body;
    std::vector<std::uint8_t> text = {3}; // UTF-8
    text.insert(text.end(), title.begin(), title.end());
    putFrame(body, "TIT2", 0, text);
    std::vector<std::uint8_t> priv;
    // Comes straight from the caller and is not compared with zeros.size(), so the two may differ.
    putSyncsafe(priv, declaredBytes);
    priv.insert(priv.end(), packed.begin(), packed.end());
    // Compressed, with the data length indicator the compression requires.
    constexpr std::uint16_t kCompressedWithLength = 0x0008 | 0x0001;
    for (int i = 0; i < frames; ++i) {
        putFrame(body, "PRIV", kCompressedWithLength, priv);
    }

    std::vector<std::uint8_t> tag = {'I', 'D', '3', 4, 0, 0};
    putSyncsafe(tag, static_cast<std::uint32_t>(body.size()));
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

} // namespace ravlo::test
