#pragma once

// How a picture is written: its colour type and the deflate settings. The
// settings live here so their benchmark can try others.

#include <string>
#include <zlib.h>

class TBitmap32;

namespace ravlo::graphics {

struct PngSettings {
    int level = 1; // zlib level
    int strategy = Z_DEFAULT_STRATEGY;
    int filters = 0; // PNG_FILTER_NONE and the rest, or'ed
};

// True when every pixel is fully opaque: the alpha channel says nothing.
bool Opaque(const TBitmap32& Bitmap);

// Writes 8-bit RGB, the alpha channel dropped. Throws std::runtime_error
// on failure and removes what it wrote.
void WriteRgbPng(const TBitmap32& Bitmap, const std::string& FileName, const PngSettings& Settings);

// The settings opaque pictures are written with.
PngSettings OpaqueSettings();

} // namespace ravlo::graphics
