// SPDX-License-Identifier: MIT
//
// The device-bitmap path and the entry points' answers when no samples can
// be had (the tests never bind the audio library, so nothing is decoded).

#include "Drawing.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/io/Streams.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>

namespace {

using ravlo::detail::DrawSampleCache32;
using ravlo::detail::DrawThroughBitmap32;

// Both colours are opaque and the fields not set here keep their defaults; aa is the factor by
// which the picture is supersampled before it is scaled down.
TSamplePictureOptions options(double aa) {
    TSamplePictureOptions o;
    o.LeftColor = 0xFF00FF00;
    o.RightColor = 0xFFFF0000;
    o.AntialiasingLevel = aa;
    return o;
}

// A 24-bit device bitmap with a picture of its own.
void paint24(TBitmap& b, int w, int h) {
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Red carries the column and green the row, so a shifted or swapped pixel shows. On
            // the largest picture here, 80 x 40, they reach 79 * 3 = 237 and 39 * 5 = 195 and
            // still fit their bytes. The top byte stays 0.
            b.ScanLine(y)[x] = (x * 3u << 16) | (y * 5u << 8) | 0x40u;
        }
    }
}

// Copies whole 32-bit entries, so a change in the top byte counts as a difference too. An empty
// bitmap gives an empty vector.
std::vector<std::uint32_t> pixelsOf(const TBitmap& b) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < b.Height(); ++y) {
        out.insert(out.end(), b.ScanLine(y), b.ScanLine(y) + b.Width());
    }
    return out;
}

TEST(DeviceDrawing, TwentyFourBitBitmapComesBackAs32BitWithTheWaveformOverIt) {
    TBitmap device;
    paint24(device, 80, 40);
    // 80 pairs at level 30. At factor 2 the supersampled picture is 160 x 80, where a level counts
    // 80 / 400 = 0.2 rows: 6 rows either side of the middle, or 3 rows around row 20 of the
    // device.
    const TSampleCache cache(160, 30);
    const bool drawn = DrawThroughBitmap32(
        device, [&](TBitmap32& copy) { return DrawSampleCache32(cache, copy, options(2.0)); });
    ASSERT_TRUE(drawn);
    EXPECT_EQ(device.PixelFormat(), pf32bit);
    EXPECT_EQ(device.Width(), 80);
    EXPECT_EQ(device.Height(), 40);
    // Far from the waveform: the old picture, now opaque.
    EXPECT_EQ(device.ScanLine(0)[10], 0xFF000000u | (30u << 16) | 0x40u);
    // 237 is 79 * 3 and 195 is 39 * 5, as paint24 left the last pixel; only the top byte has
    // changed.
    EXPECT_EQ(device.ScanLine(39)[79], 0xFF000000u | (237u << 16) | (195u << 8) | 0x40u);
    // On it: the waveform, blended over the old picture.
    const std::uint32_t old = (120u << 16) | (100u << 8) | 0x40u;
    // The mask matters: old has a top byte of 0, so without it the new alpha alone would make the
    // values differ.
    EXPECT_NE(device.ScanLine(20)[40] & 0xFFFFFF, old);
    EXPECT_EQ(device.ScanLine(20)[40] >> 24, 0xFFu);
}

// The picture comes back as a 32-bit BMP stream would bring it, whatever
// the device bitmap held before: alpha kept, size and format taken.
TEST(DeviceDrawing, LoadingBackEqualsGoingThroughABmpStream) {
    TBitmap32 source(37, 11);
    std::uint32_t v = 12345;
    for (int y = 0; y < source.Height(); ++y) {
        for (int x = 0; x < source.Width(); ++x) {
            // The unsigned product wraps, giving a repeatable sequence in which the alpha byte
            // varies as well, so lost or forced alpha shows.
            source.Bits()[y * source.Width() + x] = v = v * 1664525u + 1013904223u;
        }
    }
    // The device bitmap starts at the source's size, at a smaller one and empty; each must end up
    // the same.
    for (const auto& [w, h] : {std::pair{37, 11}, std::pair{5, 3}, std::pair{0, 0}}) {
        SCOPED_TRACE(w);
        TBitmap direct;
        paint24(direct, w, h);
        ravlo::detail::LoadDeviceBitmapFromBitmap32(direct, source);
        TMemoryStream stream;
        source.SaveToStream(stream);
        stream.SetPosition(0);
        TBitmap oracle;
        oracle.LoadFromStream(stream);
        EXPECT_EQ(direct.PixelFormat(), oracle.PixelFormat());
        EXPECT_EQ(direct.Width(), oracle.Width());
        EXPECT_EQ(direct.Height(), oracle.Height());
        EXPECT_EQ(pixelsOf(direct), pixelsOf(oracle));
    }
}

TEST(DeviceDrawing, FalseOrFailureLeavesTheDeviceBitmapUntouched) {
    struct Case {
        const char* what;
        // The result type is bool, so the lambda that only throws has to spell out its return
        // type; it would otherwise return void and not convert.
        std::function<bool(TBitmap32&)> draw;
    };
    const Case cases[] = {
        {"nothing drawn", [](TBitmap32&) { return false; }},
        {"two pixels wide at factor 1",
         [](TBitmap32& copy) {
             // Columns run from 1 to width - 2, so a width of 2 leaves none and the answer is
             // false.
             TBitmap32 narrow(2, copy.Height());
             return DrawSampleCache32(TSampleCache(10, 9), narrow, options(1.0));
         }},
        {"drawing raises", [](TBitmap32&) -> bool { throw std::runtime_error("boom"); }},
        {"supersampled bitmap too large",
         [](TBitmap32& copy) {
             // 30 x 20 at this factor asks for 300,000,000 x 200,000,000 pixels. The exception has
             // to come out of DrawThroughBitmap32 as false.
             return DrawSampleCache32(TSampleCache(10, 9), copy, options(1e7));
         }},
        {"scribbles then answers false",
         [](TBitmap32& copy) {
             // Painting the copy white first shows that the device bitmap is written only after a
             // true answer.
             copy.Clear(0xFFFFFFFF);
             return false;
         }},
    };
    for (const auto& c : cases) {
        TBitmap device;
        paint24(device, 30, 20);
        const auto before = pixelsOf(device);
        EXPECT_FALSE(DrawThroughBitmap32(device, c.draw)) << c.what;
        EXPECT_EQ(device.PixelFormat(), pf24bit) << c.what;
        EXPECT_EQ(pixelsOf(device), before) << c.what;
    }
}

TEST(DeviceDrawing, EmptyDeviceBitmapReturnsFalse) {
    TBitmap device;
    EXPECT_FALSE(DrawThroughBitmap32(device, [](TBitmap32& copy) {
        return DrawSampleCache32(TSampleCache(100, 50), copy, options(4.0));
    }));
    EXPECT_TRUE(device.Empty());
    // A bitmap nobody has set up reports pf24bit, so this checks that no 32-bit picture was loaded
    // into it.
    EXPECT_EQ(device.PixelFormat(), pf24bit);
    EXPECT_FALSE(DrawSamplePicture("/nonexistent/song.mp3", device, options(4.0)));
}

TEST(EntryPoints, NoSamplesMeansFalseAndAnUnchangedTarget) {
    for (const char* name : {"", "/nonexistent/song.mp3"}) {
        TBitmap32 target(40, 20);
        // Pixel (20, 10), checked below, lies on the centre line of a 40 x 20 target. Even a
        // picture with all levels at zero would turn it white.
        target.Clear(0xFF112233);
        EXPECT_FALSE(DrawSamplePicture32(name, target, options(4.0))) << name;
        EXPECT_EQ(target.Pixel(20, 10), 0xFF112233u);

        TBitmap device;
        paint24(device, 10, 10);
        const auto before = pixelsOf(device);
        EXPECT_FALSE(DrawSamplePicture(name, device, options(4.0))) << name;
        EXPECT_EQ(device.PixelFormat(), pf24bit);
        EXPECT_EQ(pixelsOf(device), before);
    }
}

} // namespace
