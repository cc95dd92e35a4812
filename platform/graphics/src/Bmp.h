// SPDX-License-Identifier: MIT

#pragma once

// The BMP file format (BITMAPFILEHEADER + BITMAPINFOHEADER), 24 and 32 bits
// per pixel, little-endian throughout. Pixels in memory are AARRGGBB, top
// row first; in the file rows run bottom-up unless the height is negative.

#include <cstdint>
#include <span>
#include <vector>

namespace ravlo::detail {

struct BmpImage {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;              // 24 or 32
    std::vector<std::uint32_t> pixels; // AARRGGBB; alpha 0 for 24-bit files
};

// Encodes width x height pixels (row-major, top row first). For 24 bits the
// alpha bytes are dropped; for 32 bits they are written as they are.
std::vector<std::uint8_t> EncodeBmp(int width, int height, const std::uint32_t* pixels,
                                    int bitsPerPixel);

// Decodes a whole BMP file held in memory. Accepts info headers of 40 bytes
// and the longer V4/V5 ones, uncompressed or with bit-field masks, 24 or 32
// bits per pixel. Throws std::runtime_error naming what is wrong; sizes are
// checked against maxPixels and the data actually present before any
// allocation.
BmpImage DecodeBmp(std::span<const std::uint8_t> file, std::int64_t maxPixels);

} // namespace ravlo::detail
