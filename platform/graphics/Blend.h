#pragma once

// Source-over blending of non-premultiplied AARRGGBB pixels, and the way
// back from a premultiplied sum of pixels, as the kernel resampler and the
// waveform drawing (which resamples a picture it never holds) both need.

#include "platform/graphics/Color32.h"

#include <algorithm>
#include <cstdint>

namespace ravlo::detail {

// Porter-Duff "over": the source's alpha decides how much of it covers the
// destination; a partly transparent destination stays partly transparent.
// Integer arithmetic on the 255-scale, rounded to nearest.
[[gnu::always_inline]] inline TColor32 BlendOver(TColor32 src, TColor32 dst) {
    const std::uint32_t sa = src >> 24;
    if (sa == 0) {
        return dst;
    }
    if (sa == 255) {
        return src;
    }
    const std::uint32_t da = dst >> 24;
    if (da == 255) {
        // The usual case of an opaque destination, which stays opaque: the
        // total weight below is then always 255^2, and dividing by a
        // constant is a multiplication instead of three divisions.
        constexpr std::uint32_t total = 255 * 255;
        const std::uint32_t sw = sa * 255;
        const std::uint32_t dw = 255 * (255 - sa);
        auto channel = [&](int shift) {
            const std::uint32_t s = (src >> shift) & 0xFF;
            const std::uint32_t d = (dst >> shift) & 0xFF;
            return (s * sw + d * dw + total / 2) / total;
        };
        return 0xFF000000u | (channel(16) << 16) | (channel(8) << 8) | channel(0);
    }
    const std::uint32_t sw = sa * 255;        // source weight, 255^2 scale
    const std::uint32_t dw = da * (255 - sa); // destination weight
    const std::uint32_t total = sw + dw;      // result alpha, 255^2 scale
    const std::uint32_t outA = (total + 127) / 255;
    auto channel = [&](int shift) {
        const std::uint32_t s = (src >> shift) & 0xFF;
        const std::uint32_t d = (dst >> shift) & 0xFF;
        return (s * sw + d * dw + total / 2) / total;
    };
    return (outA << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

// Four floats in one register (GCC and Clang vector extension): blue,
// green, red premultiplied by alpha, and alpha, all on the 0..255 scale.
typedef float TPixel4 __attribute__((vector_size(16)));

[[gnu::always_inline]] inline std::uint32_t ToByte(float v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// Back from premultiplied floats to one AARRGGBB pixel. Where ringing made
// a colour brighter than the alpha allows, the alpha is raised to carry it,
// so the pixel composites to the filtered value instead of a clipped one.
[[gnu::always_inline]] inline TColor32 Unpremultiply(TPixel4 p) {
    const float a = std::min(std::max({p[3], p[0], p[1], p[2]}), 255.0f);
    const std::uint32_t alpha = ToByte(a);
    if (alpha == 0) {
        return 0;
    }
    const float k = 255.0f / a;
    // The three colour products at once: each lane is the same single
    // multiplication, so the bytes are those of one channel at a time.
    const TPixel4 c = p * k;
    return (alpha << 24) | (ToByte(c[2]) << 16) | (ToByte(c[1]) << 8) | ToByte(c[0]);
}

} // namespace ravlo::detail
