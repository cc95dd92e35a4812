#pragma once

// Sums of a column's own pixels under a target row's kernel weights,
// computed once and shared by every bar and row that asks for the same one.
// At a whole-number level every target row whose window no edge of the
// picture cuts has the same weights (the common ones), and the picture's
// columns come in few lengths: a column of one length gives the same sum
// wherever a window starts at the same place relative to its top, whichever
// bar and row. The strips of both drawing threads share one memo.

#include "WaveformPicture.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace ravlo::detail {

class PixelSumMemo {
public:
    // Empty (Enabled false) unless the picture's columns are tabulated and
    // the middle target row's window lies inside the picture.
    PixelSumMemo(const WaveformPicture& Picture, int TargetHeight);

    bool Enabled() const { return !weights_.empty(); }

    // Whether a row of First and N weights W has the common weights.
    bool Common(int First, const float* W, int N) const;

    // TabledPixelSum of painted bar b for a row with the common weights.
    [[gnu::always_inline]] TPixel4 Sum(std::size_t b, const RowWeights& Row, int lo, int hi) {
        const WaveformPicture::Bar& bar = picture_.Bars()[b];
        // A window that meets the column starts at most n rows above its
        // top and at its end at the latest.
        const int i = lo - (picture_.Mid() - bar.up) + n_;
        const std::ptrdiff_t at = at_[static_cast<std::size_t>(bar.runs)];
        if (i < 0 || i >= bar.up + bar.down + 2 * n_ + 2) {
            return picture_.TabledPixelSum(b, Row, lo, hi);
        }
        const auto k = static_cast<std::size_t>(at + i);
        // The thread that claims a sum computes and publishes it; one that
        // finds it claimed but not yet published computes its own copy.
        unsigned char state = state_[k].load(std::memory_order_acquire);
        if (state == kKnown) {
            return sums_[k];
        }
        const TPixel4 sum = picture_.TabledPixelSum(b, Row, lo, hi);
        if (state == kUnknown &&
            state_[k].compare_exchange_strong(state, kClaimed, std::memory_order_acquire)) {
            sums_[k] = sum;
            state_[k].store(kKnown, std::memory_order_release);
        }
        return sum;
    }

private:
    static constexpr unsigned char kUnknown = 0;
    static constexpr unsigned char kClaimed = 1;
    static constexpr unsigned char kKnown = 2;

    const WaveformPicture& picture_;
    std::vector<float> weights_; // the common weights
    int n_ = 0;
    std::vector<std::ptrdiff_t> at_; // per column length, its first sum
    std::unique_ptr<TPixel4[]> sums_;
    std::unique_ptr<std::atomic<unsigned char>[]> state_;
};

} // namespace ravlo::detail
