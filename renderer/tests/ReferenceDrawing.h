// SPDX-License-Identifier: MIT

#pragma once

// The waveform drawn the plain way, kept beside the renderer's tests as the
// picture's definition: the whole supersampled bitmap (width and height
// times the factor) painted column by column, then resampled onto the
// target in one pass of the Lanczos-3 kernel resampler. The renderer draws
// the same picture without ever holding that bitmap; the tests compare the
// two. Only small factors and targets are practical here.

#include "renderer/Ravlo.h"

class TBitmap32;

namespace ravlo::test {

// The columns and the centre lines, drawn into Supersampled at its size.
void ReferenceWaveform(const TSampleCache& Cache, TBitmap32& Supersampled,
                       const TSamplePictureOptions& Options);

// The whole drawing onto Target: returns true when the column loop ran (a
// supersampled width of 3 or more).
bool ReferenceDraw(const TSampleCache& Cache, TBitmap32& Target,
                   const TSamplePictureOptions& Options);

} // namespace ravlo::test
