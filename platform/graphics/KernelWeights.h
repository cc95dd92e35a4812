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

// Maps destination indices [dstStart, dstStart + dstLen) onto the source
// span [srcStart, srcStart + srcLen) and builds weights for the entries in
// [clipLo, clipHi). Only source indices in [srcLo, srcHi) contribute; each
// entry's weights are renormalised to sum to 1 over them. When shrinking,
// the kernel is stretched by the inverse scale so every source index
// contributes.
AxisWeights BuildAxisWeights(const TCustomKernel& kernel, int dstStart, int dstLen, int clipLo,
                             int clipHi, int srcStart, int srcLen, int srcLo, int srcHi);

} // namespace ravlo::detail
