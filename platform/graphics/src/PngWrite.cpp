#include "PngWrite.h"

#include "platform/graphics/Bitmap32.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <stdexcept>

namespace ravlo::graphics {

namespace {

struct ErrorText {
    char text[200] = {};
};

void onError(png_structp png, png_const_charp message) {
    auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Between setjmp and the longjmp that libpng's errors take nothing here
// has a destructor to run: plain pointers only, released afterwards.
bool writeRows(std::FILE* file, const TBitmap32& bitmap, const PngSettings& settings,
               ErrorText& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onError, onWarning);
    if (!png) {
        std::snprintf(error.text, sizeof error.text, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (!info)
            std::snprintf(error.text, sizeof error.text, "out of memory");
        return false;
    }
    png_init_io(png, file);
    const auto width = static_cast<png_uint_32>(bitmap.Width());
    const auto height = static_cast<png_uint_32>(bitmap.Height());
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
    png_set_compression_level(png, settings.level);
    png_set_compression_strategy(png, settings.strategy);
    png_write_info(png, info);
    // An AARRGGBB word is B, G, R, A in memory: blue first, the alpha byte
    // after the colour, dropped.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    const auto* bits = reinterpret_cast<const std::uint8_t*>(bitmap.Bits());
    for (png_uint_32 y = 0; y < height; ++y)
        png_write_row(png, bits + std::size_t{y} * width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool Opaque(const TBitmap32& Bitmap) {
    const auto* pixels = Bitmap.Bits();
    const std::size_t count = std::size_t(Bitmap.Width()) * std::size_t(Bitmap.Height());
    std::uint32_t all = 0xFF000000u;
    for (std::size_t i = 0; i < count; ++i)
        all &= pixels[i];
    return (all & 0xFF000000u) == 0xFF000000u;
}

void WriteRgbPng(const TBitmap32& Bitmap, const std::string& FileName,
                 const PngSettings& Settings) {
    std::FILE* file = std::fopen(FileName.c_str(), "wb");
    if (!file)
        throw std::runtime_error("PNG: cannot write " + FileName + ": " + std::strerror(errno));
    ErrorText error;
    bool written = writeRows(file, Bitmap, Settings, error);
    if (std::fclose(file) != 0 && written) {
        written = false;
        std::snprintf(error.text, sizeof error.text, "%s", std::strerror(errno));
    }
    if (!written) {
        std::remove(FileName.c_str());
        throw std::runtime_error("PNG: cannot write " + FileName + ": " + error.text);
    }
}

// Measured by png_bench on cached renders of an hour of music (577 x 313,
// 1920 x 1080, 8000 x 600) against the RGBA writer's fast setting: the
// "up" filter turns the waveform's vertical runs and flat background into
// zeros, which the fastest deflate level packs to 0.37-0.43 of the size in
// 0.30-0.40 of the time. Level 3 gives 0.31-0.35 of the size in 0.63-0.90
// of the time; Z_RLE no better; "paeth" and trying every filter cost more
// for less.
PngSettings OpaqueSettings() {
    return {1, Z_DEFAULT_STRATEGY, PNG_FILTER_UP};
}

} // namespace ravlo::graphics
