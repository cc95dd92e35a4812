// SPDX-License-Identifier: MIT

#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/Resamplers.h"
#include "testsupport/PixmanReference.h"
#include "testsupport/ReferenceLanczos.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

void useKernelResampler(TBitmap32& b) {
    b.SetResampler(std::make_unique<TKernelResampler>());
}

int channelDiff(TColor32 a, TColor32 b) {
    int worst = 0;
    for (int s = 0; s < 32; s += 8) {
        worst = std::max(worst, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
    }
    return worst;
}

// Straight from the definition: one output value of a 1-D Lanczos-3
// downscale, in double precision, kernel widened by the shrink factor and
// normalised over the source samples that exist.
double referenceLanczos(const std::vector<double>& src, int dstLen, int i) {
    const double scale = static_cast<double>(dstLen) / src.size();
    const double centre = (i + 0.5) / scale;
    double sum = 0.0, weights = 0.0;
    for (std::size_t j = 0; j < src.size(); ++j) {
        const double w = ravlo::test::Lanczos3((j + 0.5 - centre) * std::min(scale, 1.0));
        sum += w * src[j];
        weights += w;
    }
    return sum / weights;
}

TEST(KernelResampler, ConstantPictureStaysConstant) {
    const TColor32 colours[] = {0xFF3366CC, 0x80FF8000, 0x00000000, 0xFFFFFFFF};
    const std::pair<int, int> sizes[] = {{29, 17}, {7, 5}, {80, 40}, {1, 1}, {13, 90}};
    for (TColor32 colour : colours) {
        TBitmap32 src(40, 30);
        useKernelResampler(src);
        src.Clear(colour);
        for (auto [w, h] : sizes) {
            TBitmap32 dst(w, h);
            dst.Draw(dst.BoundsRect(), src.BoundsRect(), src); // dmOpaque
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    ASSERT_EQ(dst.Pixel(x, y), colour) << w << "x" << h << " at " << x << "," << y
                                                       << " colour " << std::hex << colour;
                }
            }
        }
    }
}

// Source: columns 0..31 black, 32..63 white, 8 rows; shrunk 4x to 16 x 2.
// Tolerance: 1 level of 255 (the float passes against double, then rounding).
TEST(KernelResampler, SharpEdgeDownscaleMatchesReferenceLanczos3) {
    const int srcW = 64, dstW = 16;
    std::vector<double> line(srcW);
    TBitmap32 src(srcW, 8);
    useKernelResampler(src);
    for (int x = 0; x < srcW; ++x) {
        line[x] = x < 32 ? 0.0 : 255.0;
        for (int y = 0; y < 8; ++y) {
            src.SetPixel(x, y, x < 32 ? 0xFF000000 : 0xFFFFFFFF);
        }
    }
    TBitmap32 dst(dstW, 2);
    dst.Draw(dst.BoundsRect(), src.BoundsRect(), src);
    bool sawRinging = false;
    for (int x = 0; x < dstW; ++x) {
        const double ref = std::clamp(referenceLanczos(line, dstW, x), 0.0, 255.0);
        const int got = dst.Pixel(x, 1) & 0xFF;
        EXPECT_NEAR(got, ref, 1.0) << "column " << x;
        EXPECT_EQ(dst.Pixel(x, 0), dst.Pixel(x, 1));
        EXPECT_EQ(dst.Pixel(x, 0) >> 24, 0xFFu);
        sawRinging = sawRinging || (ref > 0.5 && ref < 254.5 && (x < 7 || x > 8));
    }
    EXPECT_TRUE(sawRinging) << "the edge should show Lanczos overshoot next to it";
}

// pixman's separable convolution with the same kernels, as an independent
// implementation. Tolerance: 3 levels of 255. pixman's sampling (see
// PixmanReference.h) moves a few rim pixels of this hard-edged disc by up to
// 3 levels, while any real mistake (offset, kernel width, missing
// normalisation) moves them by tens.
TEST(KernelResampler, AgreesWithPixmanSeparableLanczos3) {
    const int srcW = 96, srcH = 48, factor = 4;
    TBitmap32 src(srcW, srcH);
    useKernelResampler(src);
    for (int y = 0; y < srcH; ++y) {
        for (int x = 0; x < srcW; ++x) {
            const bool inside = (x - 48) * (x - 48) + (y - 24) * (y - 24) < 18 * 18;
            src.SetPixel(x, y, inside ? 0xFFE0C020 : 0xFF102040);
        }
    }
    const int dstW = srcW / factor, dstH = srcH / factor;
    TBitmap32 ours(dstW, dstH);
    ours.Draw(ours.BoundsRect(), src.BoundsRect(), src);

    // The disc is opaque: its pixels are premultiplied already.
    TBitmap32 theirs(dstW, dstH);
    ravlo::test::PixmanDownscale(src.Bits(), srcW, srcH, theirs.Bits(), factor)
        .run(ravlo::test::PixmanDownscale::Op::replace);

    int worst = 0;
    for (int y = 0; y < dstH; ++y) {
        for (int x = 0; x < dstW; ++x) {
            worst = std::max(worst, channelDiff(ours.Pixel(x, y), theirs.Pixel(x, y)));
        }
    }
    EXPECT_LE(worst, 3);
}

// An opaque red square on a transparent field: without premultiplied
// filtering the transparent black around it would darken its rim.
TEST(KernelResampler, TransparentSurroundLeavesNoDarkFringe) {
    TBitmap32 src(64, 64);
    useKernelResampler(src);
    src.FillRectS(TRect{20, 20, 44, 44}, 0xFFFF0000);
    TBitmap32 dst(16, 16);
    dst.Draw(dst.BoundsRect(), src.BoundsRect(), src);
    int partly = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const TColor32 p = dst.Pixel(x, y);
            if ((p >> 24) == 0) {
                EXPECT_EQ(p, 0u);
                continue;
            }
            partly += (p >> 24) < 0xFF;
            EXPECT_EQ(p & 0x00FFFFFF, 0x00FF0000u) << x << "," << y << " " << std::hex << p;
        }
    }
    EXPECT_GT(partly, 0) << "the rim should be partly transparent";
}

TEST(KernelResampler, BlendModeLeavesTransparentPartsUnchanged) {
    TBitmap32 src(40, 40);
    useKernelResampler(src);
    src.FillRectS(TRect{0, 16, 40, 24}, 0xFFFFFFFF);
    src.SetDrawMode(dmBlend);
    TBitmap32 dst(10, 10);
    dst.Clear(0xFF204060);
    dst.Draw(dst.BoundsRect(), src.BoundsRect(), src);
    for (int y : {0, 9}) { // rows the kernel cannot reach from the bar
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(dst.Pixel(x, y), 0xFF204060u) << x << "," << y;
        }
    }
    EXPECT_GE(dst.Pixel(5, 4) & 0xFF, 0xF0u); // the bar itself is near white
    EXPECT_GE(dst.Pixel(5, 4) & 0xFF00, 0xF000u);
    EXPECT_EQ(dst.Pixel(5, 4) >> 24, 0xFFu);
}

TEST(KernelResampler, DrawsIntoAClippedSubRectangle) {
    TBitmap32 src(20, 20);
    useKernelResampler(src);
    src.Clear(0xFF00FF00);
    TBitmap32 dst(10, 10);
    dst.Draw(TRect{5, 5, 15, 15}, src.BoundsRect(), src);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(dst.Pixel(x, y), (x >= 5 && y >= 5) ? 0xFF00FF00u : 0u) << x << "," << y;
        }
    }
}

TEST(NearestResampler, PicksThePixelUnderEachCentre) {
    TBitmap32 src(4, 1); // a new bitmap draws through a nearest resampler
    const TColor32 row[] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
    for (int x = 0; x < 4; ++x) {
        src.SetPixel(x, 0, row[x]);
    }
    TBitmap32 up(8, 1);
    up.Draw(up.BoundsRect(), src.BoundsRect(), src);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(up.Pixel(x, 0), row[x / 2]);
    }
    TBitmap32 down(2, 1);
    down.Draw(down.BoundsRect(), src.BoundsRect(), src);
    EXPECT_EQ(down.Pixel(0, 0), row[1]);
    EXPECT_EQ(down.Pixel(1, 0), row[3]);
}

TEST(LanczosKernel, ShapeAndWidth) {
    TLanczosKernel k;
    EXPECT_EQ(k.GetWidth(), 3.0);
    EXPECT_DOUBLE_EQ(k.Filter(0.0), 1.0);
    for (double x : {1.0, 2.0, -1.0, 3.0, 4.5}) {
        EXPECT_NEAR(k.Filter(x), 0.0, 1e-12) << x;
    }
    EXPECT_NEAR(k.Filter(0.5), ravlo::test::Lanczos3(0.5), 1e-12);
    EXPECT_LT(k.Filter(1.5), 0.0); // the negative lobe
}

} // namespace
