// SPDX-License-Identifier: MIT

#include "platform/graphics/Bitmap.h"

#include "BmpStream.h"
#include "platform/io/Streams.h"

#include <algorithm>
#include <stdexcept>

// Keeps the pixels row by row in one vector of 32-bit values, whatever the pixel format, with
// width, height and format beside it. Both single-dimension setters go through SetSize, and the
// file methods open a file and pass it to the stream methods. The canvas is tied to this object at
// construction.
TBitmap::TBitmap() : canvas_(*this) {}

TBitmap::~TBitmap() = default;

// Copies everything but canvas_, which stays bound to this bitmap.
void TBitmap::Assign(const TBitmap& Source) {
    if (&Source == this) {
        return;
    }
    pixels_ = Source.pixels_;
    width_ = Source.width_;
    height_ = Source.height_;
    pixelFormat_ = Source.pixelFormat_;
    transparent_ = Source.transparent_;
    transparentMode_ = Source.transparentMode_;
    transparentColor_ = Source.transparentColor_;
}

void TBitmap::SetWidth(int Width) {
    SetSize(Width, height_);
}

void TBitmap::SetHeight(int Height) {
    SetSize(width_, Height);
}

// Keeps the overlap from row 0, column 0 and fills new area with 0. Negative sizes count as 0.
void TBitmap::SetSize(int Width, int Height) {
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    if (Width == width_ && Height == height_) {
        return;
    }
    // Widened first, since 65536 x 65536 would overflow an int.
    if (std::int64_t{Width} * Height > kMaxPixels) {
        throw std::length_error("TBitmap: size too large");
    }
    // Allocated before any member changes, so a failed allocation leaves the bitmap as it was.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(Width) * Height, 0);
    const int keepW = std::min(Width, width_);
    const int keepH = std::min(Height, height_);
    for (int y = 0; y < keepH; ++y) {
        std::copy(ScanLine(y), ScanLine(y) + keepW,
                  pixels.begin() + static_cast<std::ptrdiff_t>(y) * Width);
    }
    pixels_.swap(pixels);
    width_ = Width;
    height_ = Height;
}

void TBitmap::SetPixelFormat(TPixelFormat Format) {
    if (Format == pixelFormat_) {
        return;
    }
    // Clears the top byte in either direction, so a switch to 32 bits starts with alpha 0.
    for (auto& p : pixels_) {
        p &= 0x00FFFFFF;
    }
    pixelFormat_ = Format;
}

TColor TBitmap::TransparentColor() const {
    if (transparentMode_ == tmFixed) {
        return transparentColor_;
    }
    if (Empty()) {
        return clBlack;
    }
    // Outside fixed mode the colour follows the first pixel of the last row.
    return WinColor(ScanLine(height_ - 1)[0]);
}

void TBitmap::SetTransparentColor(TColor Color) {
    transparentColor_ = Color;
    transparentMode_ = tmFixed;
}

void TBitmap::SaveToStream(TStream& Stream) const {
    ravlo::detail::WriteBmp(Stream, width_, height_, pixels_.data(),
                            pixelFormat_ == pf32bit ? 32 : 24);
}

void TBitmap::LoadFromStream(TStream& Stream) {
    // Members change only after the read succeeds; the transparency settings are kept.
    ravlo::detail::BmpImage img = ravlo::detail::ReadBmp(Stream, kMaxPixels);
    pixels_.swap(img.pixels);
    width_ = img.width;
    height_ = img.height;
    pixelFormat_ = img.bitsPerPixel == 32 ? pf32bit : pf24bit;
}

void TBitmap::SaveToFile(const std::string& FileName) const {
    TFileStream file(FileName, fmCreate);
    SaveToStream(file);
}

void TBitmap::LoadFromFile(const std::string& FileName) {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}
