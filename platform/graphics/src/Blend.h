#pragma once

// Source-over blending of non-premultiplied AARRGGBB pixels.

#include "platform/graphics/Color32.h"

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

} // namespace ravlo::detail
