// SPDX-License-Identifier: MIT

#pragma once

// The device bitmap: a picture with a pixel format (24 or 32 bits per
// pixel), an optional transparent colour, a canvas to paint on and BMP
// streaming. Device colours (TColor) are 0x00BBGGRR; the 32-bit bitmap's
// TColor32 is AARRGGBB.

#include <ravlo/platform/graphics/Color32.h>
#include <ravlo/platform/graphics/Rect.h>

#include <cstdint>
#include <string>
#include <vector>

class TStream;
class TBitmap32;
class TBitmap;

// A device colour: 0x00BBGGRR, as the platform's device bitmaps have it.
using TColor = std::int32_t;

// Device colours by name.
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;

// Device colour of a 32-bit colour (alpha dropped) and back (opaque).
constexpr TColor WinColor(TColor32 c) {
    return static_cast<TColor>((TColor32{BlueComponent(c)} << 16) |
                               (TColor32{GreenComponent(c)} << 8) | RedComponent(c));
}
// The opaque 32-bit colour of a device colour.
constexpr TColor32 ColorToColor32(TColor c) {
    const auto v = static_cast<std::uint32_t>(c);
    return Color32(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                   static_cast<std::uint8_t>(v >> 16));
}

// Bits per pixel of a device bitmap.
enum TPixelFormat : std::uint8_t { pf24bit, pf32bit };
// bsSolid fills with the brush's colour, bsClear fills nothing.
enum TBrushStyle : std::uint8_t { bsSolid, bsClear };
// fsSurface fills the area of pixels that have the given colour;
// fsBorder fills up to a border of that colour.
enum TFillStyle : std::uint8_t { fsSurface, fsBorder };
// tmAuto takes the bottom-left pixel as the transparent colour.
enum TTransparentMode : std::uint8_t { tmAuto, tmFixed };

// What the canvas fills with.
class TBrush {
public:
    TColor Color = clWhite;      // the fill colour
    TBrushStyle Style = bsSolid; // bsClear fills nothing
};

// Drawing on a TBitmap, which owns it.
class TCanvas {
public:
    explicit TCanvas(TBitmap& Owner) : owner_(Owner) {} // Owner outlives the canvas
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TBrush Brush; // used by FillRect and FloodFill

    //@{
    // Outside the bitmap Pixel answers -1, as a device context does, and
    // SetPixel does nothing.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor Color);
    //@}
    // Paints the rectangle with the brush, clipped.
    void FillRect(const TRect& r);
    // Paints with the brush the 4-connected area around (x, y): fsSurface
    // every pixel of colour Color, fsBorder every pixel not of Color.
    void FloodFill(int x, int y, TColor Color, TFillStyle FillStyle);

private:
    TBitmap& owner_;
};

// The platform's device bitmap stand-in: 24 or 32 bits per pixel, a canvas,
// transparency, BMP in and out. Used by one thread at a time (the main
// thread, in the programs).
class TBitmap {
public:
    // Largest pixel count accepted, for sizes set and for files read.
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    // Copies size, pixel format, pixels and transparency (not the brush).
    void Assign(const TBitmap& Source);

    //@{
    // The size in pixels.
    int Width() const { return width_; }
    int Height() const { return height_; }
    //@}
    //@{
    // Growing keeps the existing picture in the top-left corner and fills
    // the new area with black; negative sizes count as 0. More than
    // kMaxPixels raises std::length_error.
    void SetWidth(int Width);
    void SetHeight(int Height);
    void SetSize(int Width, int Height);
    //@}
    bool Empty() const { return width_ == 0 || height_ == 0; } // no pixels

    // Switching to 24 bits drops the alpha bytes; switching to 32 bits
    // gives every pixel alpha 0, as a fresh 32-bit device section has.
    //@{
    TPixelFormat PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(TPixelFormat Format);
    //@}

    //@{
    // Whether the bitmap is drawn with its transparent colour left out.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool Value) { transparent_ = Value; }
    //@}
    //@{
    // How the transparent colour is chosen (tmAuto, tmFixed).
    TTransparentMode TransparentMode() const { return transparentMode_; }
    void SetTransparentMode(TTransparentMode Mode) { transparentMode_ = Mode; }
    //@}
    // In tmAuto mode the bottom-left pixel's colour (clBlack when empty);
    // setting a colour switches to tmFixed.
    //@{
    TColor TransparentColor() const;
    void SetTransparentColor(TColor Color);
    //@}

    TCanvas& Canvas() { return canvas_; } // the bitmap's canvas, owned by it

    // Row y as AARRGGBB values; the alpha byte means something only in
    // pf32bit and is 0 in pf24bit.
    //@{
    std::uint32_t* ScanLine(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    const std::uint32_t* ScanLine(int y) const {
        return pixels_.data() + static_cast<std::size_t>(y) * width_;
    }
    //@}

    // BMP file format in the bitmap's pixel format (24 or 32 bits).
    void SaveToStream(TStream& Stream) const;
    // Reads a BMP of 24 or 32 bits per pixel and takes its size and pixel
    // format. Throws std::runtime_error on malformed or unsupported data;
    // the bitmap is unchanged then.
    void LoadFromStream(TStream& Stream);
    //@{
    // The same through a file; the stream errors of platform/io raise too.
    void SaveToFile(const std::string& FileName) const;
    void LoadFromFile(const std::string& FileName);
    //@}

private:
    friend class TCanvas;

    int width_ = 0;
    int height_ = 0;
    TPixelFormat pixelFormat_ = pf24bit;
    bool transparent_ = false;
    TTransparentMode transparentMode_ = tmAuto;
    TColor transparentColor_ = clBlack;
    std::vector<std::uint32_t> pixels_;
    TCanvas canvas_;
};
