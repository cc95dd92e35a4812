// SPDX-License-Identifier: MIT

#include "Bmp.h"
#include "platform/io/ByteOrder.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ravlo::detail {
namespace {

// Converts between AARRGGBB pixels in memory and the bytes of a BMP file. EncodeBmp writes a fixed
// 54-byte header and then the rows, bottom row first. DecodeBmp checks the header fields and the
// extent of the pixel data before it allocates, then turns each 32-bit pixel into 8-bit channels
// through four Channel objects. Both take the row length from rowBytes, so they agree on the
// padding.
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
// 72 dots per inch, in pixels per metre, as most writers put it.
constexpr std::int32_t kPixelsPerMetre = 2835;

// The record fields are little-endian; the callers have checked that the
// record lies inside the bytes.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
    ravlo::io::WriteLE16(out.data() + at, v);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    ravlo::io::WriteLE32(out.data() + at, v);
}

std::uint16_t get16(std::span<const std::uint8_t> in, std::size_t at) {
    return ravlo::io::ReadLE16(in.subspan(at, 2).data());
}

std::uint32_t get32(std::span<const std::uint8_t> in, std::size_t at) {
    return ravlo::io::ReadLE32(in.subspan(at, 4).data());
}

// Three pixels at 24 bits are 72 bits: (72 + 31) / 32 gives 3 words, so 9 bytes of data take 12.
// Rows of 32-bit pixels get no padding. The width must not be negative, as it is cast to an
// unsigned type.
std::size_t rowBytes(int width, int bitsPerPixel) {
    // Rows are padded to whole 32-bit words.
    return ((static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32) * 4;
}

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("BMP: " + what);
}

// Reads one channel through a bit-field mask, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // Mask 0xF800 gives shift 11 and 5 bits. A zero mask keeps both at 0, because countr_zero
    // would return 32, too far to shift a 32-bit value.
    explicit Channel(std::uint32_t m) : mask(m) {
        if (m != 0) {
            shift = std::countr_zero(m);
            bits = std::popcount(m);
        }
    }
    std::uint32_t operator()(std::uint32_t v) const {
        if (bits == 0) {
            return 0;
        }
        const std::uint32_t raw = (v & mask) >> shift;
        // Wide channels lose their low bits: 10-bit 1023 becomes 255. Handling them here also
        // keeps the 1u shift below under 32.
        if (bits >= 8) {
            return raw >> (bits - 8);
        }
        // Scales so that the largest raw value gives 255, rounding to nearest: for 5 bits, 31
        // gives 255 and 16 gives (4080 + 15) / 31 = 132.
        const std::uint32_t max = (1u << bits) - 1;
        return (raw * 255 + max / 2) / max;
    }
};

} // namespace

// Width and height must not be negative, and pixels must hold width * height values. A zero size
// yields a file of headers only, which DecodeBmp rejects.
std::vector<std::uint8_t> EncodeBmp(int width, int height, const std::uint32_t* pixels,
                                    int bitsPerPixel) {
    if (bitsPerPixel != 24 && bitsPerPixel != 32) {
        throw std::invalid_argument("BMP: only 24 and 32 bits per pixel are written");
    }
    const std::size_t stride = rowBytes(width, bitsPerPixel);
    const std::size_t imageSize = stride * static_cast<std::size_t>(height);
    const std::size_t offset = kFileHeaderSize + kInfoHeaderSize;
    // The header stores the file size in 32 bits.
    if (offset + imageSize > 0xFFFFFFFFu) {
        throw std::length_error("BMP: picture too large for the file format");
    }
    // Zero-filled, so row padding and the header fields not set below need no writes.
    std::vector<std::uint8_t> out(offset + imageSize, 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, static_cast<std::uint32_t>(out.size()));
    put32(out, 10, static_cast<std::uint32_t>(offset));
    put32(out, 14, kInfoHeaderSize);
    put32(out, 18, static_cast<std::uint32_t>(width));
    put32(out, 22, static_cast<std::uint32_t>(height)); // positive: bottom-up rows
    put16(out, 26, 1);
    put16(out, 28, static_cast<std::uint16_t>(bitsPerPixel));
    put32(out, 30, kBiRgb);
    put32(out, 34, static_cast<std::uint32_t>(imageSize));
    put32(out, 38, kPixelsPerMetre);
    put32(out, 42, kPixelsPerMetre);
    const int bytesPerPixel = bitsPerPixel / 8;
    for (int y = 0; y < height; ++y) {
        // With height 3, row 0 goes to file row 2, the last one.
        std::uint8_t* row = out.data() + offset + stride * static_cast<std::size_t>(height - 1 - y);
        const std::uint32_t* src = pixels + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = src[x];
            std::uint8_t* p = row + static_cast<std::size_t>(x) * bytesPerPixel;
            p[0] = static_cast<std::uint8_t>(c);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c >> 16);
            if (bytesPerPixel == 4) {
                p[3] = static_cast<std::uint8_t>(c >> 24);
            }
        }
    }
    return out;
}

BmpImage DecodeBmp(std::span<const std::uint8_t> file, std::int64_t maxPixels) {
    if (file.size() < kFileHeaderSize + kInfoHeaderSize) {
        fail("file too short");
    }
    if (file[0] != 'B' || file[1] != 'M') {
        fail("not a BMP file");
    }
    // The length check above covers all the fixed fields read from here on, the last of which ends
    // at byte 34.
    const std::uint32_t offset = get32(file, 10);
    const std::uint32_t headerSize = get32(file, 14);
    // Subtracting from the file size, which is at least 54 here, can't wrap; adding 14 to a huge
    // headerSize could.
    if (headerSize < kInfoHeaderSize || headerSize > file.size() - kFileHeaderSize) {
        fail("unsupported info header");
    }
    const auto width = static_cast<std::int32_t>(get32(file, 18));
    const auto rawHeight = static_cast<std::int32_t>(get32(file, 22));
    const std::uint16_t planes = get16(file, 26);
    const std::uint16_t bits = get16(file, 28);
    const std::uint32_t compression = get32(file, 30);
    if (planes != 1) {
        fail("bad plane count");
    }
    if (bits != 24 && bits != 32) {
        fail("only 24 and 32 bits per pixel are read");
    }
    if (compression != kBiRgb && !(compression == kBiBitfields && bits == 32)) {
        fail("compressed pictures are not read");
    }
    // INT32_MIN has no positive counterpart, so negating it below would overflow.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) {
        fail("bad picture size");
    }
    const bool topDown = rawHeight < 0;
    const std::int32_t height = topDown ? -rawHeight : rawHeight;
    if (std::int64_t{width} * height > maxPixels) {
        fail("picture too large");
    }
    const std::size_t stride = rowBytes(width, bits);
    // Dividing the bytes present by the stride avoids a product that could overflow; width is
    // positive, so the stride isn't 0. The last row must include its padding too.
    if (offset < kFileHeaderSize + headerSize || offset > file.size() ||
        (file.size() - offset) / stride < static_cast<std::size_t>(height)) {
        fail("pixel data missing or truncated");
    }

    // Masks: BI_BITFIELDS puts them after a 40-byte header or inside a V4/V5
    // header; uncompressed 32-bit data is BGRA with the fourth byte as alpha.
    std::uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    if (compression == kBiBitfields) {
        const std::size_t at = kFileHeaderSize + kInfoHeaderSize;
        // The masks start at byte 54 and take 4 bytes each, so the alpha mask ends at byte 70,
        // which is 14 + 56. A shorter header has room for, or is followed by, just red, green and
        // blue.
        const std::size_t count = headerSize >= 56 ? 4 : 3;
        if (at + 4 * count > offset) {
            fail("bit-field masks missing");
        }
        for (std::size_t i = 0; i < count; ++i) {
            masks[i] = get32(file, at + 4 * i);
        }
        if (count == 3) {
            // Clears the default alpha mask, so these pixels decode with alpha 0.
            masks[3] = 0;
        }
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);

    BmpImage img;
    img.width = width;
    img.height = height;
    img.bitsPerPixel = bits;
    img.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::int32_t y = 0; y < height; ++y) {
        // Row y of the result is the top-down row, whichever way the file stores them.
        const std::size_t fileRow = topDown ? y : height - 1 - y;
        const std::uint8_t* row = file.data() + offset + stride * fileRow;
        std::uint32_t* dst = img.pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::int32_t x = 0; x < width; ++x) {
            if (bits == 24) {
                const std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
                dst[x] = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
            } else {
                const std::uint32_t v = get32(file, offset + stride * fileRow + 4 * std::size_t(x));
                dst[x] = (alpha(v) << 24) | (red(v) << 16) | (green(v) << 8) | blue(v);
            }
        }
    }
    return img;
}

} // namespace ravlo::detail
