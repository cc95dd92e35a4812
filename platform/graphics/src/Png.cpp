// SPDX-License-Identifier: MIT

#include "platform/graphics/Png.h"

#include "platform/graphics/Bitmap32.h"
#include "platform/io/ByteOrder.h"
#include "platform/io/FileHandle.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <png.h>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

// libpng's simplified interface; PNG_FORMAT_BGRA is the byte order of an
// AARRGGBB word on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

namespace {

// Deflate codes a run of 258 bytes in no fewer than two bits, so no PNG
// file unpacks to more than 1032 times its size.
constexpr std::int64_t kMostDeflateRatio = 1032;

// Whether a file of fileSize bytes can hold a width x height picture: its
// image data unpacks to at least a filter byte and one bit per pixel a row.
// A header claiming more than that is refused before the picture is
// allocated, so a few bytes cannot ask for a gigabyte.
bool dataCanHold(std::int64_t fileSize, std::int64_t width, std::int64_t height) {
    const std::int64_t leastUnpacked = height * (1 + (width + 7) / 8);
    return fileSize > 0 && leastUnpacked / kMostDeflateRatio <= fileSize;
}

// Whether every chunk of the file fits within it. libpng allocates a
// chunk's claimed length before it reads the chunk, so a few bytes claiming
// a 2 GB chunk got 2 GB allocated; a chunk that claims more than the file
// holds is refused before libpng sees it.
bool chunksFitInFile(int fd, std::int64_t fileSize) {
    std::int64_t at = 8; // the signature, which libpng checks
    std::uint8_t head[8];
    while (at + 8 <= fileSize) {
        if (!ravlo::io::ReadExactlyAt(fd, head, sizeof head, at)) {
            return false;
        }
        const std::int64_t length = ravlo::io::ReadBE32(head);
        // Length, type, data, checksum.
        if (at + 12 + length > fileSize) {
            return false;
        }
        if (std::memcmp(head + 4, "IEND", 4) == 0) {
            return true;
        }
        at += 12 + length;
    }
    return true; // a missing end is libpng's to report
}

// A stdio stream over the descriptor the checks read, so that libpng reads
// the very file they measured, not whatever the name holds by then.
struct StdioCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioCloser>;

} // namespace

void LoadBitmap32FromPng(TBitmap32& Bitmap, const std::string& FileName) {
    ravlo::io::FileHandle fd = ravlo::io::OpenForReading(FileName);
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        throw std::runtime_error("PNG: cannot read " + FileName + ": " + std::strerror(errno));
    }
    const std::int64_t fileSize = S_ISREG(st.st_mode) ? std::int64_t{st.st_size} : 0;
    if (fileSize > 0 && !chunksFitInFile(fd.get(), fileSize)) {
        throw std::runtime_error("PNG: a chunk runs past the end of " + FileName);
    }
    StdioFile file(::fdopen(fd.get(), "rb"));
    if (!file) {
        throw std::runtime_error("PNG: cannot read " + FileName + ": " + std::strerror(errno));
    }
    static_cast<void>(fd.release()); // the stream closes it now
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&image, file.get())) {
        throw std::runtime_error("PNG: cannot read " + FileName + ": " + image.message);
    }
    if (std::int64_t{image.width} * image.height > TBitmap32::kMaxPixels) {
        png_image_free(&image);
        throw std::runtime_error("PNG: picture too large: " + FileName);
    }
    if (!dataCanHold(fileSize, image.width, image.height)) {
        png_image_free(&image);
        throw std::runtime_error("PNG: picture larger than its data can hold: " + FileName);
    }
    image.format = PNG_FORMAT_BGRA;
    TBitmap32 loaded(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, loaded.Bits(),
                               static_cast<png_int_32>(image.width * 4), nullptr)) {
        const std::string message = image.message;
        png_image_free(&image);
        throw std::runtime_error("PNG: cannot read " + FileName + ": " + message);
    }
    Bitmap.SetSize(loaded.Width(), loaded.Height());
    std::memcpy(Bitmap.Bits(), loaded.Bits(), loaded.Width() * std::size_t(loaded.Height()) * 4);
}
