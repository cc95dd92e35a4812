// SPDX-License-Identifier: MIT

#pragma once

// Source-over blending of non-premultiplied AARRGGBB pixels, and the way
// back from a premultiplied sum of pixels, as the kernel resampler and the
// waveform drawing (which resamples a picture it never holds) both need.

#include <ravlo/platform/graphics/Color32.h>

#include <algorithm>
#include <cstdint>

namespace ravlo::detail {

// BlendOver's form for an opaque destination, which stays opaque, for one
// word or for a vector of them (lane by lane). The general formula then
// reduces to (t + 127) / 255 per channel with t = s * sa + d * (255 - sa)
// <= 255^2: red and blue are worked in the two 16-bit halves of one word,
// green on its own, and the division is the exact shift form
// x / 255 = (x + 1 + x / 256) / 256, which holds for every x < 65535 (a
// test checks every case).
template <typename Word>
[[gnu::always_inline]] inline Word BlendOverOpaque(Word src, Word dst, Word sa) {
    const Word na = 255 - sa;
    Word rb = (src & 0xFF00FFu) * sa + (dst & 0xFF00FFu) * na + 0x7F007Fu;
    Word g = ((src >> 8) & 0xFFu) * sa + ((dst >> 8) & 0xFFu) * na + 0x7Fu;
    rb = ((rb + 0x10001u + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    g = (g + 1 + (g >> 8)) >> 8;
    return 0xFF000000u | rb | (g << 8);
}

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
        return BlendOverOpaque(src, dst, sa); // the usual case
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
typedef std::int32_t TLanes4 __attribute__((vector_size(16)));

[[gnu::always_inline]] inline std::uint32_t ToByte(float v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// ToByte of each lane: the same clamp and rounding, in one go.
[[gnu::always_inline]] inline TLanes4 ToBytes(TPixel4 v) {
    const TPixel4 zero{0, 0, 0, 0};
    const TPixel4 top{255, 255, 255, 255};
    v = v < zero ? zero : v;
    v = top < v ? top : v;
    return __builtin_convertvector(v + TPixel4{0.5f, 0.5f, 0.5f, 0.5f}, TLanes4);
}

// Back from premultiplied floats to one AARRGGBB pixel. Where ringing made
// a colour brighter than the alpha allows, the alpha is raised to carry it,
// so the pixel composites to the filtered value instead of a clipped one.
[[gnu::always_inline]] inline TColor32 Unpremultiply(TPixel4 p) {
    const float a = std::min(std::max(std::max(p[0], p[2]), std::max(p[1], p[3])), 255.0f);
    const std::uint32_t alpha = ToByte(a);
    if (alpha == 0) {
        return 0;
    }
    const float k = 255.0f / a;
    // The three colour products and their bytes at once: each lane is the
    // same single multiplication, so the bytes are those of one channel at
    // a time.
    const TLanes4 b = ToBytes(p * k);
    return (alpha << 24) | (static_cast<std::uint32_t>(b[2]) << 16) |
           (static_cast<std::uint32_t>(b[1]) << 8) | static_cast<std::uint32_t>(b[0]);
}

// Unpremultiply and BlendOver for four pixels at once, where a drawing has
// four sums for four target pixels: Sums[i] goes over *At[i] for every i
// whose bit is set in Live (At[i] is not touched otherwise). Each lane does
// exactly the arithmetic of one pixel on its own, so the pixels are those
// of the one-pixel functions; a destination that is not opaque takes those.
[[gnu::always_inline]] inline void BlendSumsOver(const TPixel4 (&Sums)[4], TColor32* const (&At)[4],
                                                 unsigned Live) {
    typedef std::uint32_t TUnsigned4 __attribute__((vector_size(16)));
    const TPixel4 top{255, 255, 255, 255};
    const TPixel4 one{1, 1, 1, 1};
    // Channel by channel across the four pixels.
    const TPixel4 b{Sums[0][0], Sums[1][0], Sums[2][0], Sums[3][0]};
    const TPixel4 g{Sums[0][1], Sums[1][1], Sums[2][1], Sums[3][1]};
    const TPixel4 r{Sums[0][2], Sums[1][2], Sums[2][2], Sums[3][2]};
    const TPixel4 a{Sums[0][3], Sums[1][3], Sums[2][3], Sums[3][3]};
    auto larger = [](TPixel4 x, TPixel4 y) { return x < y ? y : x; };
    // Through signed lanes: there is a single instruction for those.
    auto toByte = [](TPixel4 v) { return reinterpret_cast<TUnsigned4>(ToBytes(v)); };
    TPixel4 m = larger(larger(b, r), larger(g, a));
    m = top < m ? top : m;
    const TUnsigned4 alpha = toByte(m);
    // Lanes of alpha 0 are left alone; their divisor is made harmless.
    const TPixel4 k = top / (alpha == 0 ? one : m);
    const TUnsigned4 colour =
        alpha << 24 | toByte(r * k) << 16 | toByte(g * k) << 8 | toByte(b * k);
    TUnsigned4 dst{0, 0, 0, 0};
    unsigned write = 0;
    bool opaque = true;
    for (int i = 0; i < 4; ++i) {
        if ((Live >> i & 1u) != 0 && alpha[i] != 0) {
            write |= 1u << i;
            dst[i] = *At[i];
            opaque = opaque && (alpha[i] == 255 || dst[i] >> 24 == 255);
        }
    }
    if (!opaque) {
        for (int i = 0; i < 4; ++i) {
            if ((write >> i & 1u) != 0) {
                *At[i] = BlendOver(colour[i], dst[i]);
            }
        }
        return;
    }
    const TUnsigned4 over = alpha == 255 ? colour : BlendOverOpaque(colour, dst, alpha);
    for (int i = 0; i < 4; ++i) {
        if ((write >> i & 1u) != 0) {
            *At[i] = over[i];
        }
    }
}

} // namespace ravlo::detail
