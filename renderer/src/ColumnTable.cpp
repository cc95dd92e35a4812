// SPDX-License-Identifier: MIT

#include "ColumnTable.h"

#include "platform/graphics/KernelWeights.h"
#include "platform/graphics/Resamplers.h"

#include <algorithm>

namespace ravlo::detail {

const ColumnTable& ColumnTable::Build(const WaveformPicture& picture, int targetWidth) {
    weights.clear();
    // Reserved for the most there can be, and written only as far as used:
    // grown by copying, the table of a long recording at a high level took
    // two or three times its own size at its last copy. Every target
    // column's window holds at most windowBars bars; and a bar of L columns
    // meets at most L / level + 9 windows (they start a level apart and are
    // at most 6 levels + 3 wide), so all bars meet at most the target's
    // width plus 9 windows each. The smaller bound keeps a wide picture of a
    // long recording from reserving hundreds of MB it never writes.
    const auto barCount = static_cast<std::int64_t>(picture.Bars().size());
    const auto windowBars =
        std::min<std::int64_t>(barCount, weightsPerEntry(targetWidth, picture.Width()));
    weights.reserve(static_cast<std::size_t>(std::min(std::int64_t{targetWidth} * windowBars,
                                                      std::int64_t{targetWidth} + 9 * barCount)));
    const TLanczosKernel kernel;
    const auto& bars = picture.Bars();
    const std::int64_t chunk =
        std::max<std::int64_t>(1, kWeightFloats / weightsPerEntry(targetWidth, picture.Width()));
    firstBar.assign(static_cast<std::size_t>(targetWidth), 0);
    at.assign(static_cast<std::size_t>(targetWidth) + 1, 0);
    spans.assign(static_cast<std::size_t>(targetWidth), {1, 0});
    const int mid = picture.Mid();
    auto cover = [&](std::pair<int, int>& span, const WaveformPicture::Bar& b) {
        span.first = std::min({span.first, mid, mid - b.up});
        span.second = std::max({span.second, mid, mid + b.down});
    };
    for (int x0 = 0; x0 < targetWidth; x0 += static_cast<int>(chunk)) {
        const int x1 = static_cast<int>(std::min<std::int64_t>(targetWidth, x0 + chunk));
        const AxisWeights wx = BuildAxisWeights(kernel, {.dstLen = targetWidth,
                                                         .clipLo = x0,
                                                         .clipHi = x1,
                                                         .srcLen = picture.Width(),
                                                         .srcHi = picture.Width()});
        for (int x = x0; x < x1; ++x) {
            const int e = x - x0;
            at[static_cast<std::size_t>(x)] = weights.size();
            const int n = wx.count[e];
            if (n == 0) {
                continue;
            }
            const int first = wx.first[e];
            auto bar = static_cast<std::size_t>(
                std::upper_bound(bars.begin(), bars.end(), first,
                                 [](int v, const WaveformPicture::Bar& b) { return v < b.x0; }) -
                bars.begin() - 1);
            firstBar[static_cast<std::size_t>(x)] = static_cast<int>(bar);
            std::pair<int, int>& span = spans[static_cast<std::size_t>(x)];
            span = {mid, mid};
            cover(span, bars[bar]);
            const float* w = &wx.weights[static_cast<std::size_t>(e) * wx.stride];
            float sum = 0.0f;
            int end = picture.BarEnd(bar);
            for (int j = 0; j < n; ++j) {
                while (first + j >= end) {
                    weights.push_back(sum);
                    sum = 0.0f;
                    end = picture.BarEnd(++bar);
                    cover(span, bars[bar]);
                }
                sum += w[j];
            }
            weights.push_back(sum);
        }
    }
    at.back() = weights.size();
    return *this;
}

} // namespace ravlo::detail
