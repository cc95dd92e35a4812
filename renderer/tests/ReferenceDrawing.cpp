// SPDX-License-Identifier: MIT
//
// The supersampled bitmap painted pixel by pixel through the bitmap's own
// line and stipple operations, every column on its own: slow and plain, so
// that it is easy to check against the picture's rules.

#include "ReferenceDrawing.h"

#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/Resamplers.h"

#include <cmath>
#include <memory>

namespace ravlo::test {
namespace {

// Paints a cache as a waveform into a bitmap enlarged by the antialiasing factor, then resamples
// that bitmap onto the target in one blended pass. ReferenceDraw sizes the enlarged bitmap and
// hands it to ReferenceWaveform, which lays down the centre line, then one bar per column, then a
// translucent line over the bars. Bar ends are rounded here with ties going to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4.
int roundHalfToEven(double v) {
    const double lower = std::floor(v);
    const double frac = v - lower;
    double r = lower;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(lower, 2.0) != 0.0)) {
        r = lower + 1.0;
    }
    return static_cast<int>(r);
}

} // namespace

void ReferenceWaveform(const TSampleCache& cache, TBitmap32& super,
                       const TSamplePictureOptions& options) {
    const int w = super.Width();
    const int mid = super.Height() / 2;
    // A level of 200 reaches half the height, so higher levels run past the edge.
    const double vScale = super.Height() / 400.0;
    super.HorzLineS(0, mid, w - 1, 0xFFFFFFFF);
    // Counts byte pairs per column: 3000 bytes over 97 columns give about 15.46, so column 2 reads
    // pair 30, bytes 60 and 61.
    const double step = static_cast<double>(cache.size()) / w / 2;
    for (int x = 1; x <= w - 2; ++x) {
        const auto p = static_cast<std::size_t>(x * step);
        // Ends at the first column without a whole pair, which also covers an empty cache.
        if (2 * p + 1 >= cache.size()) {
            break;
        }
        const int y1 = mid - roundHalfToEven(cache[2 * p] * vScale);
        const int y2 = mid + roundHalfToEven(cache[2 * p + 1] * vScale);
        if (y1 != y2) {
            super.SetStipple({options.LeftColor, options.RightColor});
            super.StippleStep = static_cast<float>(100.0 / ((y2 - y1) / 0.0104));
            super.StippleCounter = 0.0f;
            super.VertLineTSP(x, y1, y2);
        }
    }
    super.LineTS(0, mid, w, mid, 0x55FFFFFF);
}

bool ReferenceDraw(const TSampleCache& cache, TBitmap32& target,
                   const TSamplePictureOptions& options) {
    // Levels below 1, such as 0 or 0.5, draw at factor 1.
    const double f = options.AntialiasingLevel >= 1.0 ? options.AntialiasingLevel : 1.0;
    const int w = static_cast<int>(std::trunc(target.Width() * f));
    const int h = static_cast<int>(std::trunc(target.Height() * f));
    TBitmap32 super;
    super.SetWidth(w);
    super.SetHeight(h);
    auto resampler = std::make_unique<TKernelResampler>();
    resampler->SetKernel(std::make_unique<TLanczosKernel>());
    super.SetResampler(std::move(resampler));
    ReferenceWaveform(cache, super, options);
    super.SetDrawMode(dmBlend);
    target.SetDrawMode(dmBlend);
    target.Draw(target.BoundsRect(), super.BoundsRect(), super);
    return w >= 3;
}

} // namespace ravlo::test
