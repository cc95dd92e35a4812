// SPDX-License-Identifier: MIT

#pragma once

// Weights of a separable convolution along one axis: for each destination
// index, the first contributing source index, how many contribute, and
// their normalised weights.

#include <vector>

class TCustomKernel;

namespace ravlo::detail {

struct AxisWeights {
    int dstFirst = 0;           // destination index of entry 0
    int stride = 0;             // weights stored per entry (the largest count)
    std::vector<int> first;     // first source index per entry
    std::vector<int> count;     // number of source indices per entry
    std::vector<float> weights; // entry e: weights[e * stride .. + count[e])
    int srcMin = 0;             // smallest source index any entry reads
    int srcMax = 0;             // one past the largest
};

// One axis of a resampling: destination indices [dstStart, dstStart +
// dstLen) map onto the source span [srcStart, srcStart + srcLen); weights
// are wanted for the entries in [clipLo, clipHi), and only source indices in
// [srcLo, srcHi) may contribute.
struct AxisSpans {
    int dstStart = 0, dstLen = 0;
    int clipLo = 0, clipHi = 0;
    int srcStart = 0, srcLen = 0;
    int srcLo = 0, srcHi = 0;
};

// The weights of spans.clipLo .. clipHi, each entry's renormalised to sum to
// 1 over the source indices that may contribute. When shrinking, the kernel
// is stretched by the inverse scale so every source index contributes.
AxisWeights BuildAxisWeights(const TCustomKernel& kernel, const AxisSpans& spans);

} // namespace ravlo::detail
