// SPDX-License-Identifier: MIT
//
// The picture written as it is: an opaque one without its alpha channel,
// one with any transparency with it. The settings were chosen by writing
// waveforms of 577 x 313, 1920 x 1080 and 8000 x 600 every way (levels 1 to
// 6, each strategy, each row filter): a waveform is long runs of one colour
// across (background, centre line) and short columns that change little
// from row to row, so "up" filtering leaves mostly zeros, which run-length
// matching codes nearly as tightly as full deflate, and at a third of the
// time of the level 3 matching the fast simplified setting used.

#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/Png.h"

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <stdexcept>
#include <string>
#include <zlib.h>

// PNG's BGR order with the filler after is the byte order of an AARRGGBB
// word on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

namespace {

struct WriteError {
    char message[200];
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto* error = static_cast<WriteError*>(png_get_error_ptr(png));
    std::snprintf(error->message, sizeof error->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

bool opaque(const TBitmap32& bitmap) {
    const TColor32* p = bitmap.Bits();
    const std::size_t n = static_cast<std::size_t>(bitmap.Width()) * bitmap.Height();
    TColor32 all = 0xFF000000u;
    for (std::size_t i = 0; i < n; ++i) {
        all &= p[i];
    }
    return (all & 0xFF000000u) == 0xFF000000u;
}

// Only plain data lives across setjmp here: libpng leaves by longjmp on a
// failure, past any destructor.
bool writeTo(std::FILE* file, const TBitmap32& bitmap, bool rgb, WriteError& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onError, onWarning);
    if (png == nullptr) {
        std::snprintf(error.message, sizeof error.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(error.message, sizeof error.message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.Width()),
                 static_cast<png_uint_32>(bitmap.Height()), 8,
                 rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_strategy(png, Z_RLE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_set_bgr(png);
    if (rgb) {
        png_set_filler(png, 0, PNG_FILLER_AFTER); // dropped on writing
    }
    for (int y = 0; y < bitmap.Height(); ++y) {
        png_write_row(png, reinterpret_cast<png_const_bytep>(bitmap.ScanLine(y)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

void SaveBitmap32ToPng(const TBitmap32& Bitmap, const std::string& FileName) {
    if (Bitmap.Empty()) {
        throw std::runtime_error("PNG: cannot write an empty picture");
    }
    std::FILE* file = std::fopen(FileName.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("PNG: cannot write " + FileName + ": " + std::strerror(errno));
    }
    WriteError error{};
    bool written = writeTo(file, Bitmap, opaque(Bitmap), error);
    // A full disk may show only when the last buffer goes out.
    if (std::fflush(file) != 0 && written) {
        written = false;
        std::snprintf(error.message, sizeof error.message, "%s", std::strerror(errno));
    }
    if (std::fclose(file) != 0 && written) {
        written = false;
        std::snprintf(error.message, sizeof error.message, "%s", std::strerror(errno));
    }
    if (!written) {
        std::remove(FileName.c_str()); // the file this call made, not a whole picture
        throw std::runtime_error("PNG: cannot write " + FileName + ": " + error.message);
    }
}
