// SPDX-License-Identifier: MIT
//
// Fuzz target: a file of arbitrary bytes read as a PNG into a 32-bit
// bitmap. A refused file throws and leaves the bitmap as it was; an
// accepted one gives a picture within the size limit, which is written and
// read back unchanged.

#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/Png.h"
#include "testsupport/FuzzInput.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ravlo::test::fuzzScratchFile;
    ravlo::test::writeFuzzScratchFile(data, size);
    TBitmap32 picture(3, 2);
    picture.Clear(0x12345678);
    try {
        LoadBitmap32FromPng(picture, fuzzScratchFile());
    } catch (const std::runtime_error&) {
        if (picture.Width() != 3 || picture.Height() != 2 || picture.Bits()[5] != 0x12345678) {
            std::abort(); // a refused file leaves the bitmap alone
        }
        return 0;
    }
    if (picture.Empty() ||
        std::int64_t{picture.Width()} * picture.Height() > TBitmap32::kMaxPixels) {
        std::abort();
    }
    SaveBitmap32ToPng(picture, fuzzScratchFile());
    TBitmap32 again;
    LoadBitmap32FromPng(again, fuzzScratchFile());
    const std::size_t bytes = std::size_t(picture.Width()) * std::size_t(picture.Height()) * 4;
    if (again.Width() != picture.Width() || again.Height() != picture.Height() ||
        std::memcmp(again.Bits(), picture.Bits(), bytes) != 0) {
        std::abort(); // what we write reads back as it was
    }
    return 0;
}
