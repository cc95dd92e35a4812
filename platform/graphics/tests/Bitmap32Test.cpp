// SPDX-License-Identifier: MIT

#include "platform/graphics/Bitmap32.h"

#include "platform/graphics/Blend.h"
#include "platform/graphics/Resamplers.h"

#include <atomic>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using ravlo::detail::BlendOver;

TEST(Bitmap32, WidthThenHeightGivesZeroPixels) {
    TBitmap32 b;
    EXPECT_TRUE(b.Empty());
    b.SetWidth(7);
    EXPECT_TRUE(b.Empty());
    b.SetHeight(5);
    ASSERT_EQ(b.Width(), 7);
    ASSERT_EQ(b.Height(), 5);
    EXPECT_EQ(b.BoundsRect(), (TRect{0, 0, 7, 5}));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(b.Pixel(x, y), 0u);
        }
    }
    b.SetSize(-3, 4);
    EXPECT_EQ(b.Width(), 0);
    EXPECT_TRUE(b.Empty());
}

TEST(Bitmap32, TooLargeRaisesAndKeepsThePicture) {
    TBitmap32 b(2, 2);
    b.Clear(0xFF123456);
    EXPECT_THROW(b.SetSize(1 << 16, 1 << 16), std::length_error);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Pixel(1, 1), 0xFF123456u);
}

TEST(Bitmap32, AssignCopiesSizePixelsAndDrawMode) {
    TBitmap32 a(3, 2);
    a.Clear(0x80102030);
    a.SetPixel(2, 1, 0xFFFFFFFF);
    a.SetDrawMode(dmBlend);
    a.SetResampler(std::make_unique<TKernelResampler>());
    TBitmap32 b(10, 10);
    b.Assign(a);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.Pixel(0, 0), 0x80102030u);
    EXPECT_EQ(b.Pixel(2, 1), 0xFFFFFFFFu);
    EXPECT_EQ(b.DrawMode(), dmBlend);
    EXPECT_NE(dynamic_cast<TKernelResampler*>(&b.Resampler()), nullptr);
    a.SetPixel(0, 0, 0); // a deep copy
    EXPECT_EQ(b.Pixel(0, 0), 0x80102030u);
}

TEST(Bitmap32, LockIsRecursiveAndExcludesOtherThreads) {
    TBitmap32 b;
    std::lock_guard outer(b);
    b.Lock(); // the same thread may take it again
    std::atomic<bool> otherGotIt{true};
    std::thread([&] {
        otherGotIt = b.TryLock();
        if (otherGotIt) {
            b.Unlock();
        }
    }).join();
    EXPECT_FALSE(otherGotIt);
    b.Unlock();
}

TEST(Blend, SourceOverTable) {
    struct Case {
        TColor32 src, dst, expected;
    };
    const Case cases[] = {
        {0x00FF0000, 0xFF00FF00, 0xFF00FF00}, // transparent source: unchanged
        {0xFFFF0000, 0xFF00FF00, 0xFFFF0000}, // opaque source replaces
        {0x80FFFFFF, 0xFF000000, 0xFF808080}, // half white over black
        {0x55FFFFFF, 0x00000000, 0x55FFFFFF}, // over nothing: no darkening
        {0x80FF0000, 0x800000FF, 0xC0AA0055}, // both partly transparent
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BlendOver(c.src, c.dst), c.expected) << std::hex << c.src << " over " << c.dst;
    }
}

// Over an opaque destination the blend takes a shortcut of its own; it must
// give what the general rounding formula gives, for every source alpha and
// every pair of channel values, in each channel (each holding other values,
// so a carry from one channel into the next would show).
TEST(Bitmap32, BlendOverOpaqueMatchesTheFormulaEverywhere) {
    for (std::uint32_t sa = 1; sa < 255; ++sa) {
        const auto blend = [sa](std::uint32_t s, std::uint32_t d) {
            return (s * sa * 255 + d * 255 * (255 - sa) + 255 * 255 / 2) / (255 * 255);
        };
        for (std::uint32_t s = 0; s < 256; ++s) {
            for (std::uint32_t d = 0; d < 256; ++d) {
                const std::uint32_t s2 = 255 - s;
                const std::uint32_t d2 = d ^ 0x5A;
                const TColor32 src = sa << 24 | s << 16 | s2 << 8 | s2;
                const TColor32 dst = 0xFF000000u | d2 << 16 | d << 8 | d;
                const TColor32 expected =
                    0xFF000000u | blend(s, d2) << 16 | blend(s2, d) << 8 | blend(s2, d);
                ASSERT_EQ(BlendOver(src, dst), expected)
                    << "alpha " << sa << ", source " << s << ", destination " << d;
            }
        }
    }
}

// Four pixels at once must give what the one-pixel functions give, lane by
// lane: sums with ringing (below zero, colour above alpha), alpha that
// rounds to 0 or 255, opaque and translucent destinations, and lanes left
// out of the live mask untouched.
TEST(Bitmap32, FourSumsBlendAsOneAtATime) {
    using ravlo::detail::TPixel4;
    std::mt19937 random(20261216);
    std::uniform_real_distribution<float> channel(-20.0f, 280.0f);
    const float alphas[] = {0.0f, 0.3f, 0.5f, 0.49f, 1.0f, 254.4f, 254.6f, 255.0f, 300.0f, -3.0f};
    const TColor32 opaque[] = {0xFF000000u, 0xFF123456u, 0xFFFFFFFFu};
    for (int round = 0; round < 20000; ++round) {
        TPixel4 sums[4];
        TColor32 pixels[4];
        TColor32 expected[4];
        const unsigned live = static_cast<unsigned>(random() % 16);
        const bool translucent = round % 7 == 0; // some destination not opaque
        for (int i = 0; i < 4; ++i) {
            const float a = round % 3 == 0 ? alphas[random() % std::size(alphas)] : channel(random);
            sums[i] = TPixel4{channel(random), channel(random), channel(random), a};
            pixels[i] = translucent && i == 2 ? 0x80406080u : opaque[random() % std::size(opaque)];
            const TColor32 c = ravlo::detail::Unpremultiply(sums[i]);
            expected[i] = (live >> i & 1u) != 0 && c != 0 ? BlendOver(c, pixels[i]) : pixels[i];
        }
        TColor32* const at[4] = {&pixels[0], &pixels[1], &pixels[2], &pixels[3]};
        ravlo::detail::BlendSumsOver(sums, at, live);
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(pixels[i], expected[i]) << "round " << round << ", lane " << i;
        }
    }
}

TEST(Bitmap32, HorzLineIsOpaqueAndClipped) {
    TBitmap32 b(5, 3);
    b.Clear(0xFF000000);
    b.HorzLineS(-10, 1, 2, 0x20FFFFFF); // written, not blended
    b.HorzLineS(4, 2, 100, 0xFFFF0000);
    b.HorzLineS(0, 3, 4, 0xFFFFFFFF); // row outside: nothing
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(b.Pixel(x, 1), x <= 2 ? 0x20FFFFFFu : 0xFF000000u) << x;
        EXPECT_EQ(b.Pixel(x, 2), x == 4 ? 0xFFFF0000u : 0xFF000000u) << x;
        EXPECT_EQ(b.Pixel(x, 0), 0xFF000000u);
    }
}

TEST(Bitmap32, BlendedLineExcludesEndPointAndClips) {
    struct Case {
        int x1, y1, x2, y2;
        std::vector<std::pair<int, int>> pixels; // expected, in any order
    };
    const Case cases[] = {
        {0, 1, 4, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {3, 0, 3, 3, {{3, 0}, {3, 1}, {3, 2}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {-2, 2, 8, 2, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}}, // clipped both ends
        {2, 2, 2, 2, {}},                                        // only the end point
        {-1000000000, 0, 1000000000, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {4, 3, 0, 3, {{4, 3}, {3, 3}, {2, 3}, {1, 3}}}, // right to left
    };
    for (const auto& c : cases) {
        TBitmap32 b(5, 4);
        b.LineTS(c.x1, c.y1, c.x2, c.y2, 0x80FFFFFF);
        int drawn = 0;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                drawn += b.Pixel(x, y) != 0;
            }
        }
        EXPECT_EQ(drawn, static_cast<int>(c.pixels.size()))
            << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
        for (auto [x, y] : c.pixels) {
            EXPECT_EQ(b.Pixel(x, y), 0x80FFFFFFu) << x << "," << y;
        }
    }
}

TEST(Stipple, InterpolatesAtTheCounterAndWraps) {
    TBitmap32 b;
    b.SetStipple({0xFF000000, 0xFFFFFFFF});
    b.StippleStep = 0.5f;
    EXPECT_EQ(b.GetStippleColor(), 0xFF000000u); // counter 0
    EXPECT_EQ(b.GetStippleColor(), 0xFF808080u); // 0.5: half way (127.5 rounds up)
    EXPECT_EQ(b.GetStippleColor(), 0xFFFFFFFFu); // 1: second colour
    EXPECT_EQ(b.GetStippleColor(), 0xFF808080u); // 1.5: back towards the first
    EXPECT_FLOAT_EQ(b.StippleCounter, 0.0f);     // 2 wraps to 0
    EXPECT_EQ(b.GetStippleColor(), 0xFF000000u);
}

TEST(Stipple, ClippedPixelsStillAdvanceTheCounter) {
    const std::vector<TColor32> pattern{0xFFFF0000, 0xFF0000FF};
    TBitmap32 full(1, 40);
    full.SetStipple(pattern);
    full.StippleStep = 1.0f / 39;
    full.VertLineTSP(0, 0, 39);

    TBitmap32 clipped(1, 20); // shows rows 0..19 of a line from -20 to 19
    clipped.SetStipple(pattern);
    clipped.StippleStep = 1.0f / 39;
    clipped.VertLineTSP(0, -20, 19);
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(clipped.Pixel(0, y), full.Pixel(0, y + 20)) << y;
    }
    EXPECT_EQ(full.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(full.Pixel(0, 39), 0xFF0000FFu);
}

TEST(Stipple, LineRunsInEitherDirectionAndSkipsOtherColumns) {
    TBitmap32 b(3, 4);
    b.SetStipple({0xFFFF0000, 0xFF0000FF});
    b.StippleStep = 1.0f / 3;
    b.VertLineTSP(1, 3, 0); // bottom up: row 3 gets the first colour
    EXPECT_EQ(b.Pixel(1, 3), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(1, 0), 0xFF0000FFu);
    b.VertLineTSP(7, 0, 3); // column outside: nothing, counter still moves
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(b.Pixel(0, y), 0u);
        EXPECT_EQ(b.Pixel(2, y), 0u);
    }
}

// A run of colours must be the colours of that many single steps, counter
// included: callers keep runs and reuse them in place of single steps.
TEST(Stipple, ColourRunsMatchSingleSteps) {
    struct Case {
        std::vector<TColor32> pattern;
        float step;
        float counter;
        std::size_t count;
    };
    const Case cases[] = {
        {{0xFF00FF00, 0xFFFF0000}, 1.04f / 700, 0.0f, 701},     // a waveform column
        {{0xFF00FF00, 0x40FF0000}, 0.37f, 1.9f, 300},           // wraps, part transparent
        {{0x12345678, 0x9ABCDEF0, 0xFF000000}, 0.3f, 2.5f, 40}, // three entries
        {{0xFF102030}, 0.25f, 0.0f, 9},                         // one entry
        {{0xFF000000, 0xFFFFFFFF}, -0.7f, 0.0f, 20},            // backwards
        {{0xFF000000, 0xFFFFFFFF}, 5.5f, -3.0f, 20},            // steps past the pattern
        {{0xFF000000, 0xFFFFFFFF}, 0.01f, 1e30f, 600},          // counter set far out
        {{}, 0.5f, 0.25f, 5},                                   // no pattern: zeros
    };
    for (const auto& c : cases) {
        TBitmap32 single;
        TBitmap32 run;
        for (TBitmap32* b : {&single, &run}) {
            b->SetStipple(c.pattern);
            b->StippleStep = c.step;
            b->StippleCounter = c.counter;
        }
        std::vector<TColor32> colors(c.count);
        run.GetStippleColors(colors.data(), colors.size());
        for (std::size_t i = 0; i < c.count; ++i) {
            ASSERT_EQ(colors[i], single.GetStippleColor())
                << c.pattern.size() << " " << c.step << " " << i;
        }
        EXPECT_EQ(run.StippleCounter, single.StippleCounter) << c.pattern.size() << " " << c.step;
    }
}

TEST(Stipple, ColumnBlendsOverAndClips) {
    const std::vector<TColor32> colors{0xFF112233, 0x80FFFFFF, 0x00ABCDEF, 0xFF000000, 0x40102030};
    struct Case {
        int x, y;
    };
    const Case cases[] = {{1, 0}, {1, -2}, {0, 4}, {2, 5}, {1, -5}, {-1, 0}, {3, 0}};
    for (const auto& c : cases) {
        TBitmap32 b(3, 6);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 3; ++x) {
                b.SetPixel(x, y, 0x80000000u | static_cast<TColor32>(x * 40 + y * 7));
            }
        }
        TBitmap32 expected;
        expected.Assign(b);
        for (std::size_t i = 0; i < colors.size(); ++i) {
            const int y = c.y + static_cast<int>(i);
            if (c.x >= 0 && c.x < 3 && y >= 0 && y < 6) {
                expected.SetPixel(c.x, y,
                                  ravlo::detail::BlendOver(colors[i], expected.Pixel(c.x, y)));
            }
        }
        b.BlendColumn(c.x, c.y, colors.data(), colors.size());
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 3; ++x) {
                ASSERT_EQ(b.Pixel(x, y), expected.Pixel(x, y))
                    << c.x << "," << c.y << ": " << x << "," << y;
            }
        }
    }
}

} // namespace
