// SPDX-License-Identifier: MIT
//
// Drawing into a device bitmap goes through a 32-bit copy and back, so the
// device bitmap ends in 32-bit pixel format, as a BMP stream would leave it.

#include "Drawing.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/io/Streams.h"

#include <algorithm>
#include <utility>

namespace ravlo::detail {

void LoadDeviceBitmapFromBitmap32(TBitmap& Bitmap, const TBitmap32& Source) {
    // What a 32-bit BMP stream would carry, copied row by row: going
    // through a stream held the picture three times more (the stream, the
    // decoded pixels and the bitmap's old ones), six pictures in all at the
    // largest sizes. Sizing first is the only step that may raise, before
    // any pixel changes.
    Bitmap.SetSize(Source.Width(), Source.Height());
    Bitmap.SetPixelFormat(pf32bit);
    const auto width = static_cast<std::size_t>(Source.Width());
    for (int y = 0; y < Source.Height(); ++y) {
        const TColor32* from = Source.Bits() + static_cast<std::size_t>(y) * width;
        std::copy(from, from + width, Bitmap.ScanLine(y));
    }
}

bool DrawThroughBitmap32(TBitmap& Bitmap, const std::function<bool(TBitmap32&)>& Draw32) {
    try {
        TBitmap32 copy;
        copy.Assign(Bitmap);
        if (!Draw32(copy)) {
            return false;
        }
        // Loading decodes the whole stream before it changes the bitmap, so
        // a failure here leaves the caller's bitmap as it was.
        LoadDeviceBitmapFromBitmap32(Bitmap, copy);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace ravlo::detail

bool DrawSamplePicture(const std::string& FileName, TBitmap& Bitmap,
                       TSamplePictureOptions Options) {
    ravlo::RenderReport ignored;
    return DrawSamplePicture(FileName, Bitmap, std::move(Options), ignored);
}

bool DrawSamplePicture(const std::string& FileName, TBitmap& Bitmap, TSamplePictureOptions Options,
                       ravlo::RenderReport& Report) {
    TSampleCache cache;
    return DrawSamplePicture(FileName, Bitmap, std::move(Options), Report, cache);
}

bool DrawSamplePicture(const std::string& FileName, TBitmap& Bitmap, TSamplePictureOptions Options,
                       ravlo::RenderReport& Report, TSampleCache& Samples) {
    return ravlo::detail::DrawThroughBitmap32(Bitmap, [&](TBitmap32& copy) {
        return DrawSamplePicture32(FileName, copy, Options, Report, Samples);
    });
}
