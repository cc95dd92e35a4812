// SPDX-License-Identifier: MIT

#pragma once

// The waveform picture resampled onto the target with the Lanczos-3 kernel,
// strip by strip of target rows, without drawing the supersampled picture:
// every target pixel is the kernel-weighted sum over the picture's bars,
// and each bar's column sum comes from its runs of equal colour.

#include "Drawing.h"
#include "StripScratch.h"
#include "WaveformPicture.h"

namespace ravlo::detail {

// Blends Picture, resampled to Target's size, over Target, running Hooks'
// columnStep and serve on the calling thread (started and finished are the
// caller's). Uses a second thread for strips when the work is worth it.
// Returns false when serve stopped it. Scratch is the calling thread's lease, the
// one Picture was described in.
bool DrawPictureStrips(const WaveformPicture& Picture, TBitmap32& Target, const DrawingHooks& Hooks,
                       StripScratch& Scratch);

} // namespace ravlo::detail
