// SPDX-License-Identifier: MIT

#pragma once

// PNG files for the command line and the tests (libpng underneath).

#include <string>

class TBitmap32;

// Writes the bitmap as 8-bit RGB when every pixel is opaque, else as
// 8-bit RGBA. Throws std::runtime_error on failure.
void SaveBitmap32ToPng(const TBitmap32& Bitmap, const std::string& FileName);
// Reads any PNG (palette, grey, 16-bit are converted) into the bitmap.
// Throws std::runtime_error on failure; the bitmap is unchanged then.
void LoadBitmap32FromPng(TBitmap32& Bitmap, const std::string& FileName);
