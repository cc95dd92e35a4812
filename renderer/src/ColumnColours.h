// SPDX-License-Identifier: MIT

#pragma once

// The colours of one waveform column as the stipple gradient paints them,
// pixel after pixel from the top end: a chain of 32-bit float additions to
// the stipple counter, each pixel interpolated from the pattern at the
// counter. A column of any length takes only a few hundred distinct
// colours, in runs; this finds the runs without walking every pixel, so a
// column a million pixels long costs no more than a short one.

#include "platform/graphics/Blend.h"
#include "platform/graphics/Color32.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ravlo::detail {

class ColumnColours {
public:
    // The Length + 1 pixels of a column from y1 to y2 = y1 + Length
    // (Length >= 1), stipple step 1.04 / Length, pattern (Left, Right).
    ColumnColours(int Length, TColor32 Left, TColor32 Right);

    int Length() const { return length_; }
    // Runs of one colour: run k covers pixels [Start(k), Start(k + 1)).
    std::size_t Runs() const { return starts_.size() - 1; }
    int Start(std::size_t k) const { return k < starts_.size() ? starts_[k] : length_ + 1; }
    // Start(k) for k up to Runs() (whose start is Length + 1), unchecked.
    const int* Starts() const { return starts_.data(); }
    // Per run, its premultiplied colour less the run before's (the first
    // run's own colour), as the drawing sums a column run edge by run edge.
    const TPixel4* Steps() const { return steps_.data(); }
    TColor32 Colour(std::size_t k) const { return colours_[k]; }
    // The same, premultiplied on the 0..255 scale as the resampler takes it.
    TPixel4 Premultiplied(std::size_t k) const {
        const auto& p = premultiplied_[k];
        return TPixel4{p[0], p[1], p[2], p[3]};
    }
    // The run holding pixel i (0 <= i <= Length).
    std::size_t RunOf(int i) const {
        const auto it = std::upper_bound(starts_.begin(), starts_.end() - 1, i);
        return static_cast<std::size_t>(it - starts_.begin()) - 1;
    }
    TColor32 ColourAt(int i) const { return colours_[RunOf(i)]; }

private:
    int length_;
    std::vector<TColor32> colours_;
    std::vector<int> starts_; // and Length + 1 after the last run
    std::vector<std::array<float, 4>> premultiplied_;
    std::vector<TPixel4> steps_;
};

// A pixel as the resampler takes it: premultiplied, on the 0..255 scale.
// Inline: the drawing tabulates tens of thousands of pixels with it.
// The four bytes become floats in one conversion and are scaled in one
// multiplication (alpha by 1, exactly); each lane's arithmetic is the one
// of a channel on its own.
inline TPixel4 PremultipliedPixel(TColor32 c) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i lanes =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c)), zero), zero);
    const auto f = static_cast<TPixel4>(_mm_cvtepi32_ps(lanes));
#else
    const TPixel4 f{static_cast<float>(c & 0xFF), static_cast<float>((c >> 8) & 0xFF),
                    static_cast<float>((c >> 16) & 0xFF), static_cast<float>(c >> 24)};
#endif
    const float k = f[3] * (1.0f / 255.0f);
    return f * TPixel4{k, k, k, 1.0f};
}

} // namespace ravlo::detail
