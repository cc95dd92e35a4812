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

std::uint32_t lerpChannel(TColor32 a, TColor32 b, int shift, double w) {
    const double ca = (a >> shift) & 0xFF;
    const double cb = (b >> shift) & 0xFF;
    return static_cast<std::uint32_t>(std::lround(ca + (cb - ca) * w));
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
    const auto n = static_cast<float>(stipple_.size());
    if (stipple_.empty()) {
        return 0;
    }
    if (StippleCounter >= n || StippleCounter < 0.0f || !std::isfinite(StippleCounter)) {
        StippleCounter = std::isfinite(StippleCounter) ? std::fmod(StippleCounter, n) : 0.0f;
        if (StippleCounter < 0.0f) {
            StippleCounter += n;
        }
    }
    const double pos = StippleCounter;
    const auto index = std::min(static_cast<std::size_t>(pos), stipple_.size() - 1);
    const double w = pos - static_cast<double>(index);
    const TColor32 a = stipple_[index];
    const TColor32 b = stipple_[(index + 1) % stipple_.size()];
    StippleCounter += StippleStep;
    if (StippleCounter >= n) {
        StippleCounter -= n;
    }
    return (lerpChannel(a, b, 24, w) << 24) | (lerpChannel(a, b, 16, w) << 16) |
           (lerpChannel(a, b, 8, w) << 8) | lerpChannel(a, b, 0, w);
}

void TBitmap32::VertLineTSP(int x, int y1, int y2) {
    const int dir = y2 >= y1 ? 1 : -1;
    const bool columnVisible = x >= 0 && x < width_;
    for (std::int64_t y = y1;; y += dir) {
        const TColor32 c = GetStippleColor();
        if (columnVisible && y >= 0 && y < height_) {
            TColor32& p = ScanLine(static_cast<int>(y))[x];
            p = ravlo::detail::BlendOver(c, p);
        }
        if (y == y2) {
            break;
        }
    }
}
