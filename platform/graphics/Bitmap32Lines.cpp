// Lines and the stipple of TBitmap32.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/detail/Blend.h"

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
template <typename Pred>
std::int64_t firstTrue(std::int64_t lo, std::int64_t hi, Pred pred) {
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
    const auto index = std::min(static_cast<std::size_t>(static_cast<std::uint32_t>(counter)),
                                pattern.size() - 1);
    const auto w = static_cast<std::uint32_t>((counter - static_cast<float>(index)) * 256.0f + 0.5f);
    const std::uint32_t v = 256 - w;
    const TColor32 a = pattern[index];
    const TColor32 b = pattern[index + 1 == pattern.size() ? 0 : index + 1];
    // Each 16-bit lane holds at most 255 * 256 + 128: no carry between lanes.
    const std::uint32_t rb = (((a & 0x00FF00FF) * v + (b & 0x00FF00FF) * w + 0x00800080) >> 8);
    const std::uint32_t ag = (((a >> 8) & 0x00FF00FF) * v + ((b >> 8) & 0x00FF00FF) * w +
                              0x00800080);
    return (rb & 0x00FF00FF) | (ag & 0xFF00FF00);
}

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

void TBitmap32::VertLineTSP(int x, int y1, int y2) {
    if (stipple_.empty()) {
        return;
    }
    const std::int64_t dir = y2 >= y1 ? 1 : -1;
    const bool columnVisible = x >= 0 && x < width_;
    // Work on a local copy of the counter; the float arithmetic is the same
    // as one GetStippleColor per pixel, clipped pixels included.
    float counter = StippleCounter;
    const float step = StippleStep;
    const std::size_t n = stipple_.size();
    // An opaque pattern covers what is under it: no need to read it.
    bool opaque = true;
    for (TColor32 c : stipple_) {
        opaque = opaque && (c >> 24) == 0xFF;
    }
    for (std::int64_t y = y1;; y += dir) {
        wrapCounter(counter, n);
        if (columnVisible && y >= 0 && y < height_) {
            TColor32& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
            const TColor32 c = patternAt(stipple_, counter);
            p = opaque ? c : ravlo::detail::BlendOver(c, p);
        }
        counter += step;
        if (y == y2) {
            break;
        }
    }
    wrapCounter(counter, n);
    StippleCounter = counter;
}
