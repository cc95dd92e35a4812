// SPDX-License-Identifier: MIT

#pragma once

// The drawing behind DrawSamplePicture32 and DrawSamplePicture, separated
// from where the samples come from so the render threads and the tests can
// drive it with samples of their own.

#include "renderer/Ravlo.h"

#include <functional>

class TBitmap32;
class TBitmap;

namespace ravlo::detail {

// The supersampled picture's size: the target's times the factor; Mid is
// half its height, rounded down.
struct PictureSize {
    int Width = 0;
    int Height = 0;
    int Mid = 0;
};

// Points where a caller can step in while the picture is drawn. The picture
// is drawn and resampled onto the target in strips of target rows; the
// calling thread runs the hooks between its strips (another thread may
// draw strips at the same time, but never runs a hook).
struct DrawingHooks {
    // The picture's size is known and nothing is on Target yet.
    std::function<void(const PictureSize& Size, TBitmap32& Target)> started;
    // Progress, counted in the supersampled columns the picture is made of:
    // once for every column x that is a multiple of 40, in order, as the
    // work done reaches x of the width less 2; width is the picture's.
    std::function<void(int x, int width)> columnStep;
    // After each strip the calling thread drew: a place to serve the
    // message queue. No other thread writes into Target meanwhile. Returns false
    // stops the drawing; what is on Target stays.
    std::function<bool()> serve;
    // After each strip the calling thread drew, without holding the other
    // one: true stops the drawing as serve's false does.
    std::function<bool()> cancelled;
    // Everything is on Target.
    std::function<void(TBitmap32& Target)> finished;
};

// The largest antialiasing level drawn. The kernel reaches 3 times the
// factor supersampled pixels either side of a target pixel, and its weights
// for a row of the target take 24 bytes a factor: beyond this level they
// alone would outgrow the drawing's memory bound.
constexpr double kMaxAntialiasingLevel = 4096.0;

// The columns, centre lines and resampled transfer onto Target, from a
// non-empty Cache. Returns true when the column loop ran (supersampled width of 3
// or more). Throws before touching Target when the level is above
// kMaxAntialiasingLevel or not a number the picture can be sized by;
// running out of memory raises too.
bool DrawSampleCache32(const TSampleCache& Cache, TBitmap32& Target,
                       const TSamplePictureOptions& Options, const DrawingHooks& Hooks = {});

// The device-bitmap path: converts Bitmap into a 32-bit copy, runs Draw32 on
// it and, when that returns true, loads the result back into Bitmap as a
// 32-bit BMP stream would (so Bitmap ends in 32-bit pixel format). Every
// exception makes the result false, and on false Bitmap is not touched.
bool DrawThroughBitmap32(TBitmap& Bitmap, const std::function<bool(TBitmap32&)>& Draw32);

// Writes Source into Bitmap as a BMP stream of 32 bits per pixel would:
// Bitmap takes its picture, its size and the 32-bit pixel format. Throws,
// with Bitmap unchanged, when it cannot be sized.
void LoadDeviceBitmapFromBitmap32(TBitmap& Bitmap, const TBitmap32& Source);

// Halves go to the even neighbour, whatever the floating-point rounding
// mode of the thread.
int RoundHalfToEven(double v);

} // namespace ravlo::detail
