// SPDX-License-Identifier: MIT
//
// The waveform: one vertical line per column of a supersampled picture,
// reaching up from the middle by the left level and down by the right one,
// coloured by a two-colour stipple gradient, resampled onto the target with
// a Lanczos kernel, which gives the antialiasing. The supersampled picture
// is never held whole (StripDrawing.h).

#include "Drawing.h"
#include "SampleSource.h"
#include "StripDrawing.h"
#include "WaveformPicture.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/threads/ProcessMessages.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

namespace ravlo::detail {
namespace {

int scaledSize(int size, double factor) {
    if (size <= 0) {
        return 0;
    }
    const double scaled = std::trunc(size * factor);
    if (!(scaled <= std::numeric_limits<int>::max())) {
        throw std::length_error("supersampled picture too large");
    }
    return static_cast<int>(scaled);
}

} // namespace

// In integers once the value is cut: floor and fmod are library calls on
// the baseline x86-64 this is built for, and a picture rounds two levels
// a column. The result is an int, so the value fits a 64-bit one.
int RoundHalfToEven(double v) {
    auto lower = static_cast<std::int64_t>(v); // toward zero
    if (static_cast<double>(lower) > v) {
        --lower; // the floor of a negative value
    }
    const double frac = v - static_cast<double>(lower);
    if (frac > 0.5 || (frac == 0.5 && (lower & 1) != 0)) {
        ++lower;
    }
    return static_cast<int>(lower);
}

bool DrawSampleCache32(const TSampleCache& Cache, TBitmap32& Target,
                       const TSamplePictureOptions& Options, const DrawingHooks& Hooks) {
    const double f = Options.AntialiasingLevel >= 1.0 ? Options.AntialiasingLevel : 1.0;
    if (!(f <= kMaxAntialiasingLevel)) {
        throw std::length_error("antialiasing level too high");
    }
    const int w = scaledSize(Target.Width(), f);
    const int h = scaledSize(Target.Height(), f);
    const PictureSize size{w, h, h / 2};
    Target.SetDrawMode(dmBlend);
    if (w == 0 || h == 0) {
        if (Hooks.started) {
            Hooks.started(size, Target);
        }
        if (Hooks.finished) {
            Hooks.finished(Target);
        }
        return false;
    }
    ScratchLease lease;
    const WaveformPicture picture(Cache, w, h, Options, lease.scratch().picture);
    if ((Hooks.serve && !Hooks.serve()) || (Hooks.cancelled && Hooks.cancelled())) {
        return w >= 3;
    }
    if (Hooks.started) {
        Hooks.started(size, Target);
    }
    if (DrawPictureStrips(picture, Target, Hooks, lease.scratch()) && Hooks.finished) {
        Hooks.finished(Target);
    }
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
    hooks.serve = [] {
        ProcessMessages();
        return true;
    };
    const bool drawn = ravlo::detail::DrawSampleCache32(Samples, Bitmap, Options, hooks);
    if (!drawn) {
        Report.failure = ravlo::RenderFailure::targetTooSmall;
    }
    return drawn;
}
