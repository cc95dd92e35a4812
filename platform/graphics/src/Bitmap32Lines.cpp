// SPDX-License-Identifier: MIT
//
// Lines and the stipple of TBitmap32.

#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/Blend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// floor(a / b) for b > 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && (a < 0)) {
        --q;
    }
    return q;
}

// Coordinate of step i of n along a run of length d, rounded to nearest
// (halves up): the pixels of a straight line, monotone in i.
std::int64_t along(std::int64_t start, std::int64_t d, std::int64_t i, std::int64_t n) {
    return start + floorDiv(2 * i * d + n, 2 * n);
}

// The first step in [lo, hi) at which pred holds, for pred false...true
// monotone along the steps; hi when none.
template <typename Pred> std::int64_t firstTrue(std::int64_t lo, std::int64_t hi, Pred pred) {
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (pred(mid)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

// The pattern at a counter position: linear between neighbouring entries
// (the last one leads back to the first), with a weight in 1/256 applied to
// two channels at a time, rounded to nearest.
[[gnu::always_inline]] inline TColor32 patternAt(const std::vector<TColor32>& pattern,
                                                 float counter) {
    // The counter lies in [0, size) here, so truncation is the floor.
    const auto index =
        std::min(static_cast<std::size_t>(static_cast<std::uint32_t>(counter)), pattern.size() - 1);
    const auto w =
        static_cast<std::uint32_t>((counter - static_cast<float>(index)) * 256.0f + 0.5f);
    const std::uint32_t v = 256 - w;
    const TColor32 a = pattern[index];
    const TColor32 b = pattern[index + 1 == pattern.size() ? 0 : index + 1];
    // Each 16-bit lane holds at most 255 * 256 + 128: no carry between lanes.
    const std::uint32_t rb = (((a & 0x00FF00FF) * v + (b & 0x00FF00FF) * w + 0x00800080) >> 8);
    const std::uint32_t ag =
        (((a >> 8) & 0x00FF00FF) * v + ((b >> 8) & 0x00FF00FF) * w + 0x00800080);
    return (rb & 0x00FF00FF) | (ag & 0xFF00FF00);
}

#if defined(__SSE2__)
// patternAt for a pattern of two entries, four wrapped counters per step,
// over as much of the run as fills whole steps; returns how many colours it
// wrote. The counters lie in [0, 2): the index is 0 or
// 1 and the next entry is the other one, so no table look-ups, and the
// signed conversions give what the unsigned ones in patternAt give. Each
// 16-bit lane of the products holds at most 255 * 256 + 128, as in
// patternAt, so the integers are the same.
std::size_t twoColourRun(const float* counters, TColor32 first, TColor32 second, TColor32* out,
                         std::size_t count) {
    std::size_t i = 0;
    const __m128i vFirst = _mm_set1_epi32(static_cast<int>(first));
    const __m128i vSecond = _mm_set1_epi32(static_cast<int>(second));
    const __m128i vDiff = _mm_xor_si128(vFirst, vSecond);
    const __m128i lanes = _mm_set1_epi32(0x00FF00FF);
    const __m128i half = _mm_set1_epi32(0x00800080);
    const __m128i hiBytes = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i v256 = _mm_set1_epi32(256);
    for (; i + 4 <= count; i += 4) {
        const __m128 c = _mm_loadu_ps(counters + i);
        const __m128i index = _mm_cvttps_epi32(c);
        const __m128 frac = _mm_sub_ps(c, _mm_cvtepi32_ps(index));
        const __m128i w =
            _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(frac, _mm_set1_ps(256.0f)), _mm_set1_ps(0.5f)));
        const __m128i v = _mm_sub_epi32(v256, w);
        // The weights into both 16-bit halves of each pixel.
        const __m128i w2 = _mm_or_si128(w, _mm_slli_epi32(w, 16));
        const __m128i v2 = _mm_or_si128(v, _mm_slli_epi32(v, 16));
        const __m128i swap = _mm_and_si128(vDiff, _mm_sub_epi32(_mm_setzero_si128(), index));
        const __m128i a = _mm_xor_si128(vFirst, swap);
        const __m128i b = _mm_xor_si128(vSecond, swap);
        const __m128i rb =
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(a, lanes), v2),
                                        _mm_mullo_epi16(_mm_and_si128(b, lanes), w2)),
                          half);
        const __m128i ag = _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(a, 8), lanes), v2),
                          _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(b, 8), lanes), w2)),
            half);
        const __m128i colour =
            _mm_or_si128(_mm_and_si128(_mm_srli_epi32(rb, 8), lanes), _mm_and_si128(ag, hiBytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), colour);
    }
    return i;
}
#endif

void wrapCounterSlow(float& counter, float n) {
    counter = std::isfinite(counter) ? std::fmod(counter, n) : 0.0f;
    if (counter < 0.0f) {
        counter += n;
    }
    if (counter >= n) { // -tiny + n rounds to n
        counter = 0.0f;
    }
}

// Keeps the stipple counter inside [0, pattern length): one subtraction in
// the usual case of a step smaller than the pattern, fmod for anything a
// caller may have set.
inline void wrapCounter(float& counter, std::size_t length) {
    const auto n = static_cast<float>(length);
    if (counter >= 0.0f && counter < n) [[likely]] {
        return;
    }
    if (counter >= n && counter < 2 * n) {
        counter -= n;
        return;
    }
    wrapCounterSlow(counter, n);
}

} // namespace

void TBitmap32::HorzLineS(int x1, int y, int x2, TColor32 Color) {
    if (y < 0 || y >= height_) {
        return;
    }
    if (x1 > x2) {
        std::swap(x1, x2);
    }
    x1 = std::max(x1, 0);
    x2 = std::min(x2, width_ - 1);
    if (x1 > x2) {
        return;
    }
    std::fill(ScanLine(y) + x1, ScanLine(y) + x2 + 1, Color);
}

void TBitmap32::LineTS(int x1, int y1, int x2, int y2, TColor32 Color) {
    const std::int64_t dx = std::int64_t{x2} - x1;
    const std::int64_t dy = std::int64_t{y2} - y1;
    const std::int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    if (n == 0 || Empty()) {
        return; // the only pixel is the excluded end point
    }
    // Each coordinate is monotone along the line, so the visible steps form
    // one interval; find it by bisection instead of walking a long line.
    auto xAt = [&](std::int64_t i) { return along(x1, dx, i, n); };
    auto yAt = [&](std::int64_t i) { return along(y1, dy, i, n); };
    std::int64_t lo = 0;
    std::int64_t hi = n;
    auto clip = [&](auto coord, std::int64_t d, std::int64_t limit) {
        // keep steps with 0 <= coord(i) < limit
        if (d >= 0) {
            lo = std::max(lo, firstTrue(0, n, [&](std::int64_t i) { return coord(i) >= 0; }));
            hi = std::min(hi, firstTrue(0, n, [&](std::int64_t i) { return coord(i) >= limit; }));
        } else {
            lo = std::max(lo, firstTrue(0, n, [&](std::int64_t i) { return coord(i) < limit; }));
            hi = std::min(hi, firstTrue(0, n, [&](std::int64_t i) { return coord(i) < 0; }));
        }
    };
    clip(xAt, dx, width_);
    clip(yAt, dy, height_);
    for (std::int64_t i = lo; i < hi; ++i) {
        TColor32& p = ScanLine(static_cast<int>(yAt(i)))[xAt(i)];
        p = ravlo::detail::BlendOver(Color, p);
    }
}

void TBitmap32::SetStipple(std::vector<TColor32> Pattern) {
    stipple_ = std::move(Pattern);
    StippleCounter = 0.0f;
}

TColor32 TBitmap32::GetStippleColor() {
    if (stipple_.empty()) {
        return 0;
    }
    wrapCounter(StippleCounter, stipple_.size());
    const TColor32 c = patternAt(stipple_, StippleCounter);
    StippleCounter += StippleStep;
    wrapCounter(StippleCounter, stipple_.size());
    return c;
}

void TBitmap32::GetStippleColors(TColor32* Colors, std::size_t Count) {
    if (stipple_.empty()) {
        std::fill_n(Colors, Count, TColor32{0});
        return;
    }
    const std::size_t n = stipple_.size();
    float counter = StippleCounter;
    const float step = StippleStep;
    // The counter is one long chain of dependent additions; running it
    // alone first leaves the colours free of it, so the interpolation of
    // many pixels can overlap (and vectorise for the usual two colours).
    constexpr std::size_t kChunk = 256;
    float counters[kChunk];
    for (std::size_t done = 0; done < Count; done += kChunk) {
        const std::size_t m = std::min(kChunk, Count - done);
        for (std::size_t i = 0; i < m; ++i) {
            wrapCounter(counter, n);
            counters[i] = counter;
            counter += step;
        }
        TColor32* out = Colors + done;
        std::size_t i = 0;
#if defined(__SSE2__)
        if (n == 2) {
            i = twoColourRun(counters, stipple_[0], stipple_[1], out, m);
        }
#endif
        for (; i < m; ++i) {
            out[i] = patternAt(stipple_, counters[i]);
        }
    }
    wrapCounter(counter, n);
    StippleCounter = counter;
}

void TBitmap32::BlendColumn(int x, int y, const TColor32* Colors, std::size_t Count) {
    if (x < 0 || x >= width_ || Count == 0) {
        return;
    }
    // Rows [y, y + Count) inside the bitmap, as offsets into Colors.
    const std::int64_t from = std::max<std::int64_t>(0, -std::int64_t{y});
    const std::int64_t to =
        std::min<std::int64_t>(static_cast<std::int64_t>(Count), std::int64_t{height_} - y);
    if (from >= to) {
        return;
    }
    TColor32* p = pixels_.data() + static_cast<std::size_t>(y + from) * width_ + x;
    const std::size_t stride = static_cast<std::size_t>(width_);
    for (std::int64_t i = from; i < to; ++i, p += stride) {
        // What BlendOver gives for opaque and for transparent colours, but
        // without reading the pixel first: each row of a column lies on a
        // cache line of its own, and a store need not wait for it.
        const TColor32 c = Colors[i];
        const std::uint32_t alpha = c >> 24;
        if (alpha == 0xFF) {
            *p = c;
        } else if (alpha != 0) {
            *p = ravlo::detail::BlendOver(c, *p);
        }
    }
}

void TBitmap32::VertLineTSP(int x, int y1, int y2) {
    if (stipple_.empty()) {
        return;
    }
    const std::int64_t dir = y2 >= y1 ? 1 : -1;
    const std::int64_t count = (std::int64_t{y2} - y1) * dir + 1;
    if (x < 0 || x >= width_) {
        // Nothing to draw, but the counter still advances over every pixel.
        float counter = StippleCounter;
        const float step = StippleStep;
        for (std::int64_t i = 0; i < count; ++i) {
            wrapCounter(counter, stipple_.size());
            counter += step;
        }
        wrapCounter(counter, stipple_.size());
        StippleCounter = counter;
        return;
    }
    // In runs, so a line of any length needs no more than this buffer. An
    // opaque colour replaces the pixel under it in BlendOver, so an opaque
    // pattern needs no special case.
    constexpr std::int64_t kRun = 1024;
    TColor32 colors[kRun];
    for (std::int64_t done = 0; done < count; done += kRun) {
        const std::int64_t m = std::min(kRun, count - done);
        GetStippleColors(colors, static_cast<std::size_t>(m));
        if (dir > 0) {
            const std::int64_t top = y1 + done;
            if (top < height_ && top + m > 0) {
                BlendColumn(x, static_cast<int>(top), colors, static_cast<std::size_t>(m));
            }
        } else {
            for (std::int64_t i = 0; i < m; ++i) {
                const std::int64_t y = y1 - done - i;
                if (y >= 0 && y < height_) {
                    TColor32& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
                    p = ravlo::detail::BlendOver(colors[i], p);
                }
            }
        }
    }
}
