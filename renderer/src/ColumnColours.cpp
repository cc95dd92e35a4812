// SPDX-License-Identifier: MIT
//
// Within one binade of the counter, adding the same step always rounds the
// same way (once a tie has settled the last bit, after at most one
// addition), so the counter grows by a constant there and can be computed
// for any pixel directly, and so can the pixel where the interpolation
// moves on to its next position.

#include "ColumnColours.h"

#include "platform/graphics/Bitmap32.h"

#include <algorithm>
#include <cmath>

namespace ravlo::detail {
namespace {

// The gradient spans 1.04 of each line: it reaches the right colour at
// 1/1.04 of the way down and turns 4 % back towards the left colour.
constexpr double kGradientSpread = 0.0104;
constexpr float kPatternLength = 2.0f;

// Pixels [first, first + count) have counter start + k * increment.
struct Segment {
    std::int64_t first;
    double start;
    double increment;
    std::int64_t count;
};

class CounterChain {
public:
    CounterChain(float step, std::int64_t pixels) {
        float c = 0.0f;
        std::int64_t i = 0;
        while (i < pixels) {
            if (c > 0.0f && c < kPatternLength) {
                const float c1 = c + step;
                const float c2 = c1 + step;
                const double d = static_cast<double>(c1) - static_cast<double>(c);
                if (d > 0.0 && static_cast<double>(c2) - static_cast<double>(c1) == d) {
                    int exponent = 0;
                    std::frexp(c, &exponent);
                    const double end = std::ldexp(1.0, exponent);
                    const double ulp = std::ldexp(1.0, exponent - 24);
                    const auto k = static_cast<std::int64_t>(
                                       std::floor((end - ulp - static_cast<double>(c)) / d)) -
                                   1;
                    const std::int64_t count = std::min(k, pixels - i);
                    if (count >= 4) {
                        segments_.push_back({i, static_cast<double>(c), d, count});
                        c = static_cast<float>(static_cast<double>(c) +
                                               static_cast<double>(count) * d);
                        i += count;
                        continue;
                    }
                }
            }
            segments_.push_back({i, static_cast<double>(c), 0.0, 1});
            c += step;
            if (c >= kPatternLength) {
                c -= kPatternLength; // never for the gradient's own step
            }
            ++i;
        }
    }

    float At(std::int64_t i) const {
        const Segment& s = segmentOf(i);
        return static_cast<float>(s.start + static_cast<double>(i - s.first) * s.increment);
    }

    // The first pixel after i whose counter reaches Threshold (or the end
    // of i's segment, whichever comes first), for a key that only grows
    // with the counter: computed where the counter grows evenly, corrected
    // by the key itself for the float rounding near the threshold.
    template <typename Key>
    std::int64_t NextChange(std::int64_t i, double threshold, Key key) const {
        const Segment& s = segmentOf(i);
        const std::int64_t end = s.first + s.count;
        if (s.count == 1) {
            return end;
        }
        const double steps = std::ceil((threshold - s.start) / s.increment);
        std::int64_t j = std::clamp<std::int64_t>(
            s.first + static_cast<std::int64_t>(std::clamp(steps, 0.0, double(s.count))), i + 1,
            end);
        const auto here = key(At(i));
        while (j > i + 1 && key(At(j - 1)) != here) {
            --j;
        }
        while (j < end && key(At(j)) == here) {
            ++j;
        }
        return j;
    }

private:
    // The segments partition the pixels in order, and the column is walked
    // from its top with short steps back inside a segment, so the one
    // before is nearly always the answer or next to it: a search of all
    // of them for every pixel asked about was most of the column's cost.
    const Segment& segmentOf(std::int64_t i) const {
        std::size_t k = hint_;
        if (i < segments_[k].first) {
            k = static_cast<std::size_t>(
                    std::upper_bound(segments_.begin(), segments_.end(), i,
                                     [](std::int64_t v, const Segment& g) { return v < g.first; }) -
                    segments_.begin()) -
                1;
        } else {
            while (k + 1 < segments_.size() && segments_[k + 1].first <= i) {
                ++k;
            }
        }
        hint_ = k;
        return segments_[k];
    }

    std::vector<Segment> segments_;
    mutable std::size_t hint_ = 0; // the segment last asked about
};

// What the interpolation depends on: the pattern entry and the weight in
// 1/256, the same float arithmetic as the bitmap's stipple.
std::uint32_t positionKey(float counter) {
    const auto index = std::min(static_cast<std::uint32_t>(counter), 1u);
    const auto w =
        static_cast<std::uint32_t>((counter - static_cast<float>(index)) * 256.0f + 0.5f);
    return index * 512 + w;
}

} // namespace

ColumnColours::ColumnColours(int Length, TColor32 Left, TColor32 Right) : length_(Length) {
    const auto step = static_cast<float>(100.0 / (Length / kGradientSpread));
    const std::int64_t pixels = std::int64_t{Length} + 1;
    const CounterChain chain(step, pixels);
    // No pixels: only its stipple is used. One per thread, as a picture
    // asks for a column of every length it has.
    thread_local TBitmap32 stipple;
    stipple.SetStipple({Left, Right});
    stipple.StippleStep = step;
    auto colourAt = [&](float counter) {
        stipple.StippleCounter = counter;
        return stipple.GetStippleColor();
    };
    // Two pattern entries at 256 weights each, and a few more where the
    // counter passes the second one.
    constexpr std::size_t kUsualRuns = 300;
    starts_.reserve(kUsualRuns);
    colours_.reserve(kUsualRuns);
    std::int64_t i = 0;
    while (i < pixels) {
        const float counter = chain.At(i);
        const std::uint32_t key = positionKey(counter);
        const TColor32 colour = colourAt(counter);
        if (colours_.empty() || colours_.back() != colour) {
            starts_.push_back(static_cast<int>(i));
            colours_.push_back(colour);
        }
        // The counter at which the next position begins.
        // (Weight 256 of one entry is the next entry's weight 0.)
        const double threshold =
            key % 512 == 256 ? key / 512 + 1.0 : key / 512 + (key % 512 + 0.5) / 256.0;
        i = chain.NextChange(i, threshold, positionKey);
    }
    starts_.push_back(Length + 1);
    premultiplied_.reserve(colours_.size());
    steps_.reserve(colours_.size());
    TPixel4 before{0, 0, 0, 0};
    for (const TColor32 c : colours_) {
        const TPixel4 p = PremultipliedPixel(c);
        premultiplied_.push_back({p[0], p[1], p[2], p[3]});
        steps_.push_back(p - before);
        before = p;
    }
}

} // namespace ravlo::detail
