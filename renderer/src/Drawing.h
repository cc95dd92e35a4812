#pragma once

// The drawing behind DrawSamplePicture32 and DrawSamplePicture, separated
// from where the samples come from so the render threads and the tests can
// drive it with samples of their own.

#include "renderer/Ravlo.h"

#include <functional>

class TBitmap32;
class TBitmap;

namespace ravlo::detail {

// Points where a caller can step in while the columns are drawn. The
// non-threaded routine serves the message queue at columnStep; a render
// thread reports progress there instead.
struct DrawingHooks {
    // The supersampled bitmap is sized and the columns are about to start.
    std::function<void(const TBitmap32& Supersampled)> started;
    // At every column x that is a multiple of 40; width is the supersampled
    // bitmap's width.
    std::function<void(int x, int width)> columnStep;
    // The columns and centre lines are done; the resampled transfer onto the
    // target follows. Target is the bitmap the picture goes onto.
    std::function<void(TBitmap32& Target)> finished;
};

// The columns and the centre lines, drawn into Supersampled at its size:
// Mid is its height div 2, level 200 reaches half its height. A column
// that fails stays undrawn; other failures end the drawing and propagate.
void DrawWaveform(const TSampleCache& Cache, TBitmap32& Supersampled,
                  const TSamplePictureOptions& Options, const DrawingHooks& Hooks = {});

// The columns, centre lines and resampled transfer onto Target, from a
// non-empty Cache. True when the column loop ran (supersampled width of 3
// or more). Creating or sizing the supersampled bitmap and the final
// transfer may raise (too large to allocate, for one); everything between
// is caught.
bool DrawSampleCache32(const TSampleCache& Cache, TBitmap32& Target,
                       const TSamplePictureOptions& Options, const DrawingHooks& Hooks = {});

// The device-bitmap path: converts Bitmap into a 32-bit copy, runs Draw32 on
// it and, when that returns True, loads the result back into Bitmap through
// a BMP memory stream (so Bitmap ends in 32-bit pixel format). Every
// exception makes the result False, and on False Bitmap is not touched.
bool DrawThroughBitmap32(TBitmap& Bitmap, const std::function<bool(TBitmap32&)>& Draw32);

// Writes Source into Bitmap through a BMP memory stream of 32 bits per
// pixel: Bitmap takes its picture, its size and the 32-bit pixel format.
// Raises on failure.
void LoadDeviceBitmapFromBitmap32(TBitmap& Bitmap, const TBitmap32& Source);

// Halves go to the even neighbour, whatever the floating-point rounding
// mode of the thread.
int RoundHalfToEven(double v);

} // namespace ravlo::detail
