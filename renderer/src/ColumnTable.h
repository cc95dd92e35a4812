// SPDX-License-Identifier: MIT

#pragma once

// The horizontal half of the strip drawing's kernel, summed per bar.

#include "WaveformPicture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ravlo::detail {

// Kernel weights are built for at most this many floats at a time.
constexpr std::int64_t kWeightFloats = std::int64_t{1} << 18;

// The weights one axis of the kernel stores per target index.
inline std::int64_t weightsPerEntry(int target, int source) {
    return static_cast<std::int64_t>(std::ceil(6.0 * std::max(1.0, double(source) / target))) + 2;
}

// For every target column, the summed weight of each bar its kernel covers.
struct ColumnTable {
    std::vector<int> firstBar;   // per target column
    std::vector<std::size_t> at; // per target column, into weights; one more at the end
    std::vector<float> weights;  // consecutive bars from firstBar on
    // Per target column, the supersampled rows [first, last] that its bars'
    // columns and the centre line cover; empty (first > last) when its
    // kernel covers no bar. A target row whose kernel window misses them
    // adds nothing there.
    std::vector<std::pair<int, int>> spans;

    // Fills the table for Picture on a target TargetWidth wide, in the
    // memory of the last one (kept by the drawing thread: grown afresh
    // every time, it was faulted in afresh every time).
    const ColumnTable& Build(const WaveformPicture& Picture, int TargetWidth);
};

} // namespace ravlo::detail
