#include "PixelSumMemo.h"

#include "platform/graphics/KernelWeights.h"
#include "platform/graphics/Resamplers.h"

#include <cstring>

namespace ravlo::detail {

PixelSumMemo::PixelSumMemo(const WaveformPicture& picture, int targetHeight) : picture_(picture) {
    if (!picture.PixelTables() || targetHeight < 1) {
        return;
    }
    const TLanczosKernel kernel;
    const int y = targetHeight / 2;
    const AxisWeights w = BuildAxisWeights(kernel, 0, targetHeight, y, y + 1, 0, picture.Height(),
                                           0, picture.Height());
    const int first = w.first[0];
    const int n = w.count[0];
    if (n == 0 || first <= 0 || first + n >= picture.Height()) {
        return;
    }
    n_ = n;
    // Every column length's sums, for the window starts that meet it.
    std::vector<int> lengths(picture.ColumnLengths(), -1);
    for (const WaveformPicture::Bar& bar : picture.Bars()) {
        if (bar.runs >= 0) {
            lengths[static_cast<std::size_t>(bar.runs)] = bar.up + bar.down;
        }
    }
    at_.assign(lengths.size(), 0);
    std::size_t total = 0;
    for (std::size_t l = 0; l < lengths.size(); ++l) {
        at_[l] = static_cast<std::ptrdiff_t>(total);
        total += static_cast<std::size_t>(lengths[l] + 2 * n + 2);
    }
    sums_.reset(new TPixel4[total]); // each written before it is known
    state_.reset(new std::atomic<unsigned char>[total]());
    weights_.assign(&w.weights[0], &w.weights[0] + n);
}

bool PixelSumMemo::Common(int first, const float* w, int n) const {
    return Enabled() && n == n_ && first > 0 && first + n < picture_.Height() &&
           std::memcmp(weights_.data(), w, sizeof(float) * weights_.size()) == 0;
}

} // namespace ravlo::detail
