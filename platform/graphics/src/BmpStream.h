// SPDX-License-Identifier: MIT

#pragma once

// BMP files through the platform's streams.

#include "Bmp.h"

#include <cstdint>

class TStream;

namespace ravlo::detail {

void WriteBmp(TStream& stream, int width, int height, const std::uint32_t* pixels,
              int bitsPerPixel);

// Reads one BMP file from the stream's position and leaves the position
// just after it. Throws std::runtime_error (or the stream's own errors).
BmpImage ReadBmp(TStream& stream, std::int64_t maxPixels);

} // namespace ravlo::detail
