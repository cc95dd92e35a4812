// SPDX-License-Identifier: MIT
//
// Fuzz target: arbitrary bytes read as a BMP stream, by the 32-bit bitmap
// and by the device bitmap. A refused stream throws and stays where it was;
// an accepted one stands within the stream, and the device bitmap it gave
// is written and read back to the same size, format and pixels.

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/io/Streams.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

template <typename Bitmap> bool loads(Bitmap& bitmap, TMemoryStream& stream) {
    try {
        bitmap.LoadFromStream(stream);
    } catch (const std::runtime_error&) {
        if (stream.GetPosition() != 0) {
            std::abort(); // a refused picture leaves the stream where it was
        }
        return false;
    }
    if (stream.GetPosition() > stream.GetSize() || bitmap.Width() <= 0 || bitmap.Height() <= 0) {
        std::abort();
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<std::int64_t>(size));
    stream.SetPosition(0);
    TBitmap32 picture;
    const bool loaded32 = loads(picture, stream);

    stream.SetPosition(0);
    TBitmap device;
    const bool loaded = loads(device, stream);
    if (loaded != loaded32) {
        std::abort(); // both bitmaps read the one format
    }
    if (!loaded) {
        return 0;
    }
    if (picture.Width() != device.Width() || picture.Height() != device.Height()) {
        std::abort();
    }
    TMemoryStream written;
    device.SaveToStream(written);
    written.SetPosition(0);
    TBitmap again;
    again.LoadFromStream(written);
    if (again.Width() != device.Width() || again.Height() != device.Height() ||
        again.PixelFormat() != device.PixelFormat()) {
        std::abort();
    }
    for (int y = 0; y < device.Height(); ++y) {
        // 24-bit pictures carry no alpha: only the colour survives.
        const std::uint32_t mask = device.PixelFormat() == pf32bit ? 0xFFFFFFFFu : 0x00FFFFFFu;
        for (int x = 0; x < device.Width(); ++x) {
            if ((again.ScanLine(y)[x] & mask) != (device.ScanLine(y)[x] & mask)) {
                std::abort();
            }
        }
    }
    return 0;
}
