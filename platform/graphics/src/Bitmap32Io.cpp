// SPDX-License-Identifier: MIT
//
// TBitmap32 from and to BMP streams, PNG and BMP files, and the conversion
// of a device bitmap.

#include "BmpStream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/Png.h"
#include "platform/io/FileHandle.h"
#include "platform/io/Streams.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

// Moves pictures between TBitmap32 and BMP streams, picture files and TBitmap. Saving writes 32
// bits per pixel, so alpha is kept. The BMP loaders and the conversion from TBitmap build the new
// pixels aside and swap them in last, so a failure before that leaves the bitmap as it was. They
// replace only pixels and size; resampler, stipple and draw mode stay.
void TBitmap32::SaveToStream(TStream& Stream) const {
    ravlo::detail::WriteBmp(Stream, width_, height_, pixels_.data(), 32);
}

void TBitmap32::LoadFromStream(TStream& Stream) {
    ravlo::detail::BmpImage img = ravlo::detail::ReadBmp(Stream, kMaxPixels);
    // 24-bit files decode with alpha 0, which blending would treat as invisible.
    if (img.bitsPerPixel == 24) {
        for (auto& p : img.pixels) {
            p |= 0xFF000000;
        }
    }
    PixelVector pixels(img.pixels.begin(), img.pixels.end());
    pixels_.swap(pixels);
    width_ = img.width;
    height_ = img.height;
}

// The first two bytes choose the decoder, not the file name's extension; whatever doesn't start
// with "BM" goes to the PNG loader.
void TBitmap32::LoadFromFile(const std::string& FileName) {
    std::uint8_t magic[2] = {};
    {
        const ravlo::io::FileHandle probe = ravlo::io::OpenForReading(FileName);
        if (!probe.valid() || !ravlo::io::ReadExactlyAt(probe.get(), magic, sizeof magic, 0)) {
            throw std::runtime_error("cannot read picture file: " + FileName);
        }
    }
    if (magic[0] == 'B' && magic[1] == 'M') {
        TFileStream file(FileName, fmOpenRead);
        TBitmap32 loaded;
        loaded.LoadFromStream(file);
        // Many writers leave the fourth byte of 32-bit files 0 (it was once
        // "reserved"); a picture that is wholly transparent that way is
        // meant to be opaque.
        bool anyAlpha = false;
        for (TColor32 p : loaded.pixels_) {
            anyAlpha = anyAlpha || (p >> 24) != 0;
        }
        // One pixel with nonzero alpha keeps the whole picture as stored. LoadFromStream alone
        // doesn't apply this rule.
        if (!anyAlpha) {
            for (auto& p : loaded.pixels_) {
                p |= 0xFF000000;
            }
        }
        pixels_.swap(loaded.pixels_);
        width_ = loaded.width_;
        height_ = loaded.height_;
        return;
    }
    LoadBitmap32FromPng(*this, FileName);
}

void TBitmap32::Assign(const TBitmap& Source) {
    const int w = Source.Width();
    const int h = Source.Height();
    PixelVector pixels(static_cast<std::size_t>(w) * h);
    const bool keepAlpha = Source.PixelFormat() == pf32bit;
    const bool transparent = Source.Transparent();
    // The top byte is masked off here and in the pixels, so only the colour decides a match. With
    // key 0x00FF00FF, pixel 0xFFFF00FF becomes 0x00FF00FF: same colour, alpha 0.
    const TColor32 key = ColorToColor32(Source.TransparentColor()) & 0x00FFFFFF;
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* s = Source.ScanLine(y);
        TColor32* d = pixels.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const TColor32 rgb = s[x] & 0x00FFFFFF;
            if (transparent && rgb == key) {
                d[x] = rgb;
            } else {
                d[x] = keepAlpha ? s[x] : (rgb | 0xFF000000);
            }
        }
    }
    pixels_.swap(pixels);
    width_ = w;
    height_ = h;
}
