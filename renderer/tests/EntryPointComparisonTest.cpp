// SPDX-License-Identifier: MIT
//
// All four ways to draw (32-bit and device bitmap, on the calling thread and
// on a render thread) against the plain whole-bitmap drawing of the same
// samples over the same starting picture, within one level per channel.

#include "ReferenceDrawing.h"
#include "RenderThreadSupport.h"
#include "platform/graphics/Bitmap.h"
#include "renderer/RavloThread.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace ravlo::test;

// The starting picture: opaque, different in every channel.
std::uint32_t startPixel(int x, int y) {
    return 0xFF000000u | ((x * 9u + 5) % 256) << 16 | ((y * 13u) % 256) << 8 | 0x31u;
}

void paint32(TBitmap32& b, int w, int h) {
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            b.SetPixel(x, y, startPixel(x, y));
        }
    }
}

void paintDevice(TBitmap& b, int w, int h) {
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            b.ScanLine(y)[x] = startPixel(x, y) & 0xFFFFFF;
        }
    }
}

int worstDifference(const std::function<std::uint32_t(int, int)>& got, const TBitmap32& want) {
    int worst = 0;
    for (int y = 0; y < want.Height(); ++y) {
        for (int x = 0; x < want.Width(); ++x) {
            for (int s = 0; s < 32; s += 8) {
                worst = std::max(worst, std::abs(int((got(x, y) >> s) & 0xFF) -
                                                 int((want.Pixel(x, y) >> s) & 0xFF)));
            }
        }
    }
    return worst;
}

struct Size {
    int width, height;
    double level;
};

TEST(EntryPointComparison, EveryEntryPointDrawsTheReferencePicture) {
    const auto file = CopyFixture(ShortWav(), "tone.wav").string();
    TSampleCache samples;
    ExtractSamples(file, samples);
    ASSERT_FALSE(samples.empty());

    for (const Size s : {Size{150, 60, 3.0}, Size{83, 47, 1.5}, Size{64, 40, 0.0}}) {
        SCOPED_TRACE(s.level);
        const TSamplePictureOptions options = BasicOptions(s.level);
        TBitmap32 want;
        paint32(want, s.width, s.height);
        // Level 0 on a render thread clears the target with the background
        // colour first; the reference starts from that.
        TBitmap32 wantCleared;
        wantCleared.SetSize(s.width, s.height);
        wantCleared.Clear(options.BackgroundColor);
        ASSERT_TRUE(ReferenceDraw(samples, want, options));
        ReferenceDraw(samples, wantCleared, options);
        const TBitmap32& wantThreaded = s.level == 0.0 ? wantCleared : want;

        TBitmap32 direct;
        paint32(direct, s.width, s.height);
        EXPECT_TRUE(DrawSamplePicture32(file, direct, options));
        EXPECT_LE(worstDifference([&](int x, int y) { return direct.Pixel(x, y); }, want), 1);

        TBitmap device;
        paintDevice(device, s.width, s.height);
        EXPECT_TRUE(DrawSamplePicture(file, device, options));
        EXPECT_EQ(device.PixelFormat(), pf32bit);
        EXPECT_LE(worstDifference([&](int x, int y) { return device.ScanLine(y)[x]; }, want), 1);

        TBitmap32 threaded;
        paint32(threaded, s.width, s.height);
        ThreadOutcome outcome;
        ASSERT_TRUE(RunToEnd(new TRavloThread(file, &threaded, options), outcome));
        EXPECT_LE(worstDifference([&](int x, int y) { return threaded.Pixel(x, y); }, wantThreaded),
                  1);

        TBitmap threadedDevice;
        paintDevice(threadedDevice, s.width, s.height);
        ThreadOutcome deviceOutcome;
        ASSERT_TRUE(
            RunToEnd(new TRavloTBitmapThread(file, &threadedDevice, options), deviceOutcome));
        EXPECT_LE(worstDifference([&](int x, int y) { return threadedDevice.ScanLine(y)[x]; },
                                  wantThreaded),
                  1);
    }
}

// At factor 1 a target two pixels wide has no room for a column: the
// routine still blends the centre lines into it but answers false, and
// nothing is handed back anywhere else.
TEST(EntryPointComparison, TwoPixelsWideAtFactorOneHandsNothingBack) {
    const auto file = CopyFixture(ShortWav(), "tone.wav").string();
    TSampleCache samples;
    ExtractSamples(file, samples);
    const TSamplePictureOptions options = BasicOptions(1.0);

    TBitmap32 want;
    paint32(want, 2, 30);
    EXPECT_FALSE(ReferenceDraw(samples, want, options));
    TBitmap32 direct;
    paint32(direct, 2, 30);
    EXPECT_FALSE(DrawSamplePicture32(file, direct, options));
    EXPECT_LE(worstDifference([&](int x, int y) { return direct.Pixel(x, y); }, want), 1);

    TBitmap device;
    paintDevice(device, 2, 30);
    EXPECT_FALSE(DrawSamplePicture(file, device, options));
    EXPECT_EQ(device.PixelFormat(), pf24bit);
    EXPECT_EQ(device.ScanLine(15)[1], startPixel(1, 15) & 0xFFFFFF);

    TBitmap32 threaded;
    paint32(threaded, 2, 30);
    ThreadOutcome outcome;
    ASSERT_TRUE(RunToEnd(new TRavloThread(file, &threaded, options), outcome));
    EXPECT_EQ(threaded.Pixel(1, 15), startPixel(1, 15));

    TBitmap threadedDevice;
    paintDevice(threadedDevice, 2, 30);
    ThreadOutcome deviceOutcome;
    ASSERT_TRUE(RunToEnd(new TRavloTBitmapThread(file, &threadedDevice, options), deviceOutcome));
    // Reloaded with its own picture, untouched by the centre lines.
    EXPECT_EQ(threadedDevice.ScanLine(15)[1] & 0xFFFFFF, startPixel(1, 15) & 0xFFFFFF);
}

} // namespace
