// The waveform: one vertical line per column of a supersampled bitmap,
// reaching up from the middle by the left level and down by the right one,
// coloured by a two-colour stipple gradient, then resampled onto the target
// with a Lanczos kernel, which gives the antialiasing.

#include "Drawing.h"
#include "SampleSource.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/Resamplers.h"
#include "platform/threads/ProcessMessages.h"

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ravlo::detail {
namespace {

constexpr TColor32 kCentreLine = 0xFFFFFFFF;     // opaque white under the columns
constexpr TColor32 kCentreLineOver = 0x55FFFFFF; // white at alpha 0x55 over them
// Level 200 reaches half the height; higher levels are clipped.
constexpr double kLevelsPerHeight = 400.0;
// The gradient spans 1.04 of each line: it reaches the right colour at
// 1/1.04 of the way down and turns 4 % back towards the left colour.
constexpr double kGradientSpread = 0.0104;
constexpr int kColumnsPerStep = 40;

int scaledSize(int size, double factor) {
    if (size <= 0) {
        return 0;
    }
    const double scaled = std::trunc(size * factor);
    if (!(scaled <= std::numeric_limits<int>::max())) {
        throw std::length_error("supersampled bitmap too large");
    }
    return static_cast<int>(scaled);
}

} // namespace

void DrawWaveform(const TSampleCache& cache, TBitmap32& super, const TSamplePictureOptions& options,
                  const DrawingHooks& hooks) {
    const int w = super.Width();
    const int mid = super.Height() / 2;
    const double vScale = super.Height() / kLevelsPerHeight;
    super.HorzLineS(0, mid, w - 1, kCentreLine);
    const double step = static_cast<double>(cache.size()) / w / 2;
    // Every column starts its gradient afresh with a step that depends on
    // its length alone, so columns of one length get the same colours: each
    // length's run is computed once, with the stipple counter it ends on.
    // Levels are bytes, so lengths stay below this bound.
    const std::size_t maxLength = static_cast<std::size_t>(2 * (RoundHalfToEven(255 * vScale) + 1));
    std::vector<std::vector<TColor32>> runs(w >= 3 ? maxLength + 1 : 0);
    std::vector<float> runEnds(runs.size());
    bool stippleSet = false;
    for (int x = 1; x <= w - 2; ++x) {
        const auto p = static_cast<std::size_t>(x * step);
        if (2 * p + 1 >= cache.size()) {
            break;
        }
        const int up = RoundHalfToEven(cache[2 * p] * vScale);
        const int down = RoundHalfToEven(cache[2 * p + 1] * vScale);
        const int y1 = mid - up;
        const int y2 = mid + down;
        if (y1 != y2) {
            try {
                const auto length = static_cast<std::size_t>(y2 - y1);
                const auto stippleStep = static_cast<float>(100.0 / ((y2 - y1) / kGradientSpread));
                std::vector<TColor32>& run = runs.at(length);
                if (run.empty()) {
                    if (!stippleSet) {
                        super.SetStipple({options.LeftColor, options.RightColor});
                        stippleSet = true;
                    }
                    std::vector<TColor32> colors(length + 1);
                    super.StippleStep = stippleStep;
                    super.StippleCounter = 0.0f;
                    super.GetStippleColors(colors.data(), colors.size());
                    runEnds[length] = super.StippleCounter;
                    run = std::move(colors);
                }
                // The stipple as drawing this column one pixel at a time
                // would leave it.
                super.StippleStep = stippleStep;
                super.StippleCounter = runEnds[length];
                super.BlendColumn(x, y1, run.data(), run.size());
            } catch (...) {
                // A column that fails stays undrawn; the others go on.
            }
        }
        if (x % kColumnsPerStep == 0 && hooks.columnStep) {
            hooks.columnStep(x, w);
        }
    }
    super.LineTS(0, mid, w, mid, kCentreLineOver);
}

int RoundHalfToEven(double v) {
    const double lower = std::floor(v);
    const double frac = v - lower;
    double r = lower;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(lower, 2.0) != 0.0)) {
        r = lower + 1.0;
    }
    return static_cast<int>(r);
}

bool DrawSampleCache32(const TSampleCache& Cache, TBitmap32& Target,
                       const TSamplePictureOptions& Options, const DrawingHooks& Hooks) {
    const double f = Options.AntialiasingLevel >= 1.0 ? Options.AntialiasingLevel : 1.0;
    const int w = scaledSize(Target.Width(), f);
    const int h = scaledSize(Target.Height(), f);
    TBitmap32 super;
    super.SetWidth(w);
    super.SetHeight(h);
    auto resampler = std::make_unique<TKernelResampler>();
    resampler->SetKernel(std::make_unique<TLanczosKernel>());
    super.SetResampler(std::move(resampler));
    if (Hooks.started) {
        Hooks.started(super);
    }
    try {
        DrawWaveform(Cache, super, Options, Hooks);
    } catch (...) {
        // Whatever was drawn until the failure is still transferred.
    }
    if (Hooks.finished) {
        Hooks.finished(Target);
    }
    super.SetDrawMode(dmBlend);
    Target.SetDrawMode(dmBlend);
    Target.Draw(Target.BoundsRect(), super.BoundsRect(), super);
    return w >= 3;
}

} // namespace ravlo::detail

bool DrawSamplePicture32(const std::string& FileName, TBitmap32& Bitmap,
                         TSamplePictureOptions Options) {
    ravlo::RenderReport ignored;
    return DrawSamplePicture32(FileName, Bitmap, std::move(Options), ignored);
}

bool DrawSamplePicture32(const std::string& FileName, TBitmap32& Bitmap,
                         TSamplePictureOptions Options, ravlo::RenderReport& Report) {
    TSampleCache cache;
    return DrawSamplePicture32(FileName, Bitmap, std::move(Options), Report, cache);
}

bool DrawSamplePicture32(const std::string& FileName, TBitmap32& Bitmap,
                         TSamplePictureOptions Options, ravlo::RenderReport& Report,
                         TSampleCache& Samples) {
    Report = ravlo::detail::ObtainSamples(FileName, Options, Samples);
    if (Samples.empty()) {
        return false;
    }
    ravlo::detail::DrawingHooks hooks;
    hooks.columnStep = [](int, int) { ProcessMessages(); };
    return ravlo::detail::DrawSampleCache32(Samples, Bitmap, Options, hooks);
}
