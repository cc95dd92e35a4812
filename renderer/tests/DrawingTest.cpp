// SPDX-License-Identifier: MIT
//
// The drawing rules on small targets with hand-made sample caches; nothing
// here decodes audio.

#include "Drawing.h"

#include "ReferenceDrawing.h"
#include "platform/graphics/Bitmap32.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using ravlo::detail::DrawingHooks;
using ravlo::detail::DrawSampleCache32;
using ravlo::detail::RoundHalfToEven;
// The picture's own rules, on the whole supersampled bitmap the renderer
// no longer draws.
constexpr auto DrawWaveform = [](const TSampleCache& cache, TBitmap32& super,
                                 const TSamplePictureOptions& o) {
    ravlo::test::ReferenceWaveform(cache, super, o);
};

constexpr TColor32 kLeft = 0xFF00FF00;  // green at the top of each column
constexpr TColor32 kRight = 0xFFFF0000; // red towards the bottom

TSamplePictureOptions options(double aa = 4.0) {
    TSamplePictureOptions o;
    o.LeftColor = kLeft;
    o.RightColor = kRight;
    o.AntialiasingLevel = aa;
    return o;
}

int channelDiff(TColor32 a, TColor32 b) {
    int worst = 0;
    for (int s = 0; s < 32; s += 8) {
        worst = std::max(worst, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
    }
    return worst;
}

// The rows of column x that hold any paint.
std::pair<int, int> paintedRows(const TBitmap32& b, int x) {
    int top = -1, bottom = -1;
    for (int y = 0; y < b.Height(); ++y) {
        if (b.Pixel(x, y) != 0) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    return {top, bottom};
}

TEST(RoundHalfToEven, Table) {
    const std::pair<double, int> cases[] = {{156.5, 156}, {157.5, 158}, {2.5, 2},         {3.5, 4},
                                            {0.5, 0},     {-0.5, 0},    {-1.5, -2},       {0.49, 0},
                                            {0.51, 1},    {313.0, 313}, {255 * 3.13, 798}};
    for (auto [v, expected] : cases) {
        EXPECT_EQ(RoundHalfToEven(v), expected) << v;
    }
}

// 577 x 313 at factor 4: a 2308 x 1252 supersampled bitmap, Mid 626, VScale
// 3.13. With 31006 cache bytes Step is about 6.717, so column 1 reads pair 6;
// levels 100 and 50 give up 313 and down 156 (156.5 to even): rows 313..782.
TEST(DrawWaveform, ExampleColumnGeometryAndGradient) {
    TSampleCache cache(31006, 0);
    cache[10] = cache[11] = 7; // pair 5 and pair 7 differ, so a wrong pair shows
    cache[14] = cache[15] = 9;
    cache[12] = 100;
    cache[13] = 50;
    TBitmap32 super(2308, 1252);
    DrawWaveform(cache, super, options());

    EXPECT_EQ(paintedRows(super, 1), std::make_pair(313, 782));
    EXPECT_EQ(super.Pixel(1, 313), kLeft); // the top end is the left colour
    // The stipple step is 100 / (469 / 0.0104) = 0.0022175 per row: 225 rows
    // down the colour is 0.499 of the way from green to red, and it reaches
    // the right colour 1/1.04 of the way down, at row 313 + 469 / 1.04 =
    // 764, then turns back 4 % towards the left colour.
    EXPECT_LE(channelDiff(super.Pixel(1, 313 + 225), 0xFF7F8000), 1); // (127, 128, 0)
    EXPECT_LE(channelDiff(super.Pixel(1, 764), kRight), 1);
    EXPECT_LE(channelDiff(super.Pixel(1, 782), 0xFFF50A00), 1); // 4 % back: (10, 245, 0)
    for (int y = 314; y <= 764; ++y) {                          // red grows, green fades, steadily
        if (y == 626 || y == 627) {
            continue; // the centre line lies over the column there
        }
        const TColor32 above = super.Pixel(1, y - 1), here = super.Pixel(1, y);
        ASSERT_GE((here >> 16) & 0xFF, (above >> 16) & 0xFF) << y;
        ASSERT_LE((here >> 8) & 0xFF, (above >> 8) & 0xFF) << y;
    }

    // Columns 0 and W-1 stay empty but for the centre line.
    EXPECT_EQ(paintedRows(super, 0), std::make_pair(626, 626));
    EXPECT_EQ(paintedRows(super, 2307), std::make_pair(626, 626));
    // Centre line: opaque white where no column covers it...
    EXPECT_EQ(super.Pixel(1000, 626), 0xFFFFFFFFu);
    // ...and white at alpha 0x55 over them: a third of the way from the
    // column's own colour (as in the row above) to white.
    const TColor32 column = super.Pixel(1, 625);
    const TColor32 over = super.Pixel(1, 626);
    for (int shift : {0, 8, 16}) {
        const int own = static_cast<int>((column >> shift) & 0xFF);
        const int shown = static_cast<int>((over >> shift) & 0xFF);
        EXPECT_NEAR(shown, own + (255 - own) * 0x55 / 255.0, 2.0) << "channel at bit " << shift;
    }
    EXPECT_GT(channelDiff(over, column), 40);
}

TEST(DrawWaveform, LevelZeroDrawsNoColumn) {
    TSampleCache cache(400, 0);
    TBitmap32 super(100, 60);
    DrawWaveform(cache, super, options());
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(super.Pixel(x, y), y == 30 ? 0xFFFFFFFFu : 0u) << x << "," << y;
        }
    }
}

// Level 255 on a bitmap 100 high: up = 64 (63.75), so the line starts 14
// rows above the top. What shows must be rows 14.. of the unclipped line.
TEST(DrawWaveform, LevelsAbove200ClipWithoutShiftingTheGradient) {
    TSampleCache cache(6, 255);
    TBitmap32 super(3, 100);
    DrawWaveform(cache, super, options());
    const int mid = 50, up = 64, down = 64;
    TBitmap32 whole(1, up + down + 1);
    whole.SetStipple({kLeft, kRight});
    whole.StippleStep = static_cast<float>(100.0 / ((up + down) / 0.0104));
    whole.VertLineTSP(0, 0, up + down);
    for (int y = 0; y < 100; ++y) {
        if (y == mid) {
            continue; // the centre line is blended over the column there
        }
        ASSERT_EQ(super.Pixel(1, y), whole.Pixel(0, y - (mid - up))) << y;
    }
}

TEST(DrawWaveform, ShortCacheRepeatsPairsLongCacheSkipsThem) {
    // Pair k has left level k + 1; the right level is 0.
    auto cacheOf = [](int pairs) {
        TSampleCache c(2 * pairs, 0);
        for (int k = 0; k < pairs; ++k) {
            c[2 * k] = static_cast<std::uint8_t>(k + 1);
        }
        return c;
    };
    // 400 rows: VScale 1, so a column's height above Mid is its level.
    struct Case {
        int pairs;
        int width;
    };
    for (const Case c : {Case{3, 20}, Case{10, 10}, Case{50, 12}}) {
        TBitmap32 super(c.width, 400);
        DrawWaveform(cacheOf(c.pairs), super, options());
        const double step = 2.0 * c.pairs / c.width / 2;
        for (int x = 1; x <= c.width - 2; ++x) {
            const int pair = static_cast<int>(x * step);
            EXPECT_EQ(paintedRows(super, x).first, 200 - (pair + 1))
                << c.pairs << " pairs, width " << c.width << ", column " << x;
        }
    }
}

TEST(DrawWaveform, CacheEndsBeforeTheLastColumn) {
    // An odd final byte is never read; pairs run out, so later columns stay empty.
    TSampleCache cache{200, 200, 200};
    TBitmap32 super(6, 400);
    DrawWaveform(cache, super, options());
    // Step = 3 / 6 / 2 = 0.25: columns 1-3 read pair 0, column 4 would read
    // pair 1, whose right byte lies beyond the cache.
    for (int x = 1; x <= 3; ++x) {
        EXPECT_EQ(paintedRows(super, x), std::make_pair(0, 399)) << x;
    }
    EXPECT_EQ(paintedRows(super, 4), std::make_pair(200, 200));
}

// Columns of one length get their colours from one computed run; the
// picture must be what drawing every column pixel by pixel gives, whatever
// the colours' alpha, and with columns clipped at the top and bottom.
TEST(DrawWaveform, SharedColumnRunsMatchColumnByColumnDrawing) {
    TSampleCache cache(2 * 300);
    for (std::size_t i = 0; i < cache.size(); ++i) {
        // Few distinct levels, so lengths repeat; 255 reaches past the edges.
        const std::uint8_t levels[] = {0, 40, 41, 120, 255, 40, 7};
        cache[i] = levels[(i * 5 + i / 7) % 7];
    }
    const std::pair<TColor32, TColor32> colours[] = {
        {kLeft, kRight}, {0x80FF00FF, 0x4000FFFF}, {0xFF123456, 0x00000000}};
    for (auto [left, right] : colours) {
        TSamplePictureOptions o = options();
        o.LeftColor = left;
        o.RightColor = right;
        TBitmap32 super(150, 90);
        DrawWaveform(cache, super, o);

        TBitmap32 expected(150, 90);
        const int mid = 45;
        const double vScale = 90 / 400.0;
        expected.HorzLineS(0, mid, 149, 0xFFFFFFFF);
        const double step = static_cast<double>(cache.size()) / 150 / 2;
        for (int x = 1; x <= 148; ++x) {
            const auto p = static_cast<std::size_t>(x * step);
            const int y1 = mid - RoundHalfToEven(cache[2 * p] * vScale);
            const int y2 = mid + RoundHalfToEven(cache[2 * p + 1] * vScale);
            if (y1 != y2) {
                expected.SetStipple({left, right});
                expected.StippleStep = static_cast<float>(100.0 / ((y2 - y1) / 0.0104));
                expected.VertLineTSP(x, y1, y2);
            }
        }
        expected.LineTS(0, mid, 150, mid, 0x55FFFFFF);
        for (int y = 0; y < 90; ++y) {
            for (int x = 0; x < 150; ++x) {
                ASSERT_EQ(super.Pixel(x, y), expected.Pixel(x, y))
                    << std::hex << left << " " << std::dec << x << "," << y;
            }
        }
        EXPECT_EQ(super.StippleCounter, expected.StippleCounter);
        EXPECT_EQ(super.StippleStep, expected.StippleStep);
    }
}

struct SizeCase {
    double aa;
    int w, h, mid;
};

TEST(DrawSampleCache32, SupersampledSizeFollowsTheFactor) {
    const SizeCase cases[] = {
        {0.0, 100, 50, 25},   {0.5, 100, 50, 25},
        {-2.0, 100, 50, 25},  {1.0, 100, 50, 25},
        {1.5, 150, 75, 37},   {2.5, 250, 125, 62},
        {4.0, 400, 200, 100}, {std::numeric_limits<double>::quiet_NaN(), 100, 50, 25},
    };
    const TSampleCache cache(64, 80);
    for (const auto& c : cases) {
        TBitmap32 target(100, 50);
        int w = -1, h = -1;
        std::pair<int, int> centre{-1, -1};
        DrawingHooks hooks;
        hooks.started = [&](const ravlo::detail::PictureSize& s, TBitmap32&) {
            w = s.Width;
            h = s.Height;
            EXPECT_EQ(s.Mid, c.mid) << c.aa;
        };
        // Column 0 of the picture at that size holds nothing but the centre
        // line, on the row the drawing takes for it.
        hooks.finished = [&](TBitmap32&) {
            TBitmap32 super(w, h);
            DrawWaveform(cache, super, options(c.aa));
            centre = paintedRows(super, 0);
        };
        EXPECT_TRUE(DrawSampleCache32(cache, target, options(c.aa), hooks)) << c.aa;
        EXPECT_EQ(w, c.w) << c.aa;
        EXPECT_EQ(h, c.h) << c.aa;
        EXPECT_EQ(centre, std::make_pair(c.mid, c.mid)) << c.aa;
        EXPECT_EQ(target.Width(), 100); // never resized
        EXPECT_EQ(target.DrawMode(), dmBlend);
    }
}

TEST(DrawSampleCache32, TwoPixelWideTargetReturnsFalseButGetsTheCentreLines) {
    TBitmap32 target(2, 10);
    target.Clear(0xFF000000);
    EXPECT_FALSE(DrawSampleCache32(TSampleCache(100, 200), target, options(1.0)));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(target.Pixel(x, y), y == 5 ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
    }
}

TEST(DrawSampleCache32, TransparentPartsLeaveTheTargetUnchanged) {
    TBitmap32 target(60, 40);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            target.SetPixel(x, y, 0xFF000000 | (x * 4 << 16) | (y * 6 << 8) | 0x33);
        }
    }
    TBitmap32 before;
    before.Assign(target);
    // Level 40 of 400 on 40 rows: columns reach 4 rows either side of Mid;
    // the Lanczos kernel at factor 4 reaches 3 more target rows.
    DrawSampleCache32(TSampleCache(240, 40), target, options(4.0));
    for (int y = 0; y < 40; ++y) {
        const bool reachable = y >= 20 - 4 - 3 && y <= 20 + 4 + 3;
        for (int x = 0; x < 60; ++x) {
            if (!reachable) {
                ASSERT_EQ(target.Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
            }
        }
    }
    // ...and the waveform did arrive in between, opaque over an opaque target.
    EXPECT_NE(target.Pixel(30, 18), before.Pixel(30, 18));
    EXPECT_EQ(target.Pixel(30, 18) >> 24, 0xFFu);
}

TEST(DrawSampleCache32, ServesTheHookEvery40Columns) {
    std::vector<int> steps;
    DrawingHooks hooks;
    hooks.columnStep = [&](int x, int w) {
        steps.push_back(x);
        EXPECT_EQ(w, 200);
    };
    TBitmap32 target(100, 20);
    DrawSampleCache32(TSampleCache(1000, 30), target, options(2.0), hooks);
    EXPECT_EQ(steps, (std::vector<int>{40, 80, 120, 160}));
}

// The calling thread gets the hooks between strips of the picture, at any
// level; a serve hook answering false stops the drawing there.
TEST(DrawSampleCache32, ServesBetweenStripsAndStopsWhenAsked) {
    TSampleCache cache(4000);
    for (std::size_t i = 0; i < cache.size(); ++i) {
        cache[i] = static_cast<std::uint8_t>(i * 37 % 251);
    }
    struct Case {
        double aa;
        int stopAt; // the serve call that answers false; 0 for none
    };
    for (const Case c : {Case{64.0, 0}, Case{200.0, 0}, Case{64.0, 2}}) {
        // Tall enough for a dozen strips or more.
        TBitmap32 target(120, 1024);
        target.Clear(0xFF000000);
        int serves = 0;
        bool finished = false;
        std::vector<int> steps;
        DrawingHooks hooks;
        hooks.columnStep = [&](int x, int) { steps.push_back(x); };
        hooks.serve = [&] { return ++serves != c.stopAt; };
        hooks.finished = [&](TBitmap32&) { finished = true; };
        DrawSampleCache32(cache, target, options(c.aa), hooks);
        const int columns = static_cast<int>(120 * c.aa) - 2;
        if (c.stopAt == 0) {
            EXPECT_GT(serves, 1) << c.aa;
            EXPECT_TRUE(finished) << c.aa;
            ASSERT_EQ(steps.size(), static_cast<std::size_t>(columns / 40)) << c.aa;
            for (std::size_t i = 0; i < steps.size(); ++i) {
                ASSERT_EQ(steps[i], 40 * static_cast<int>(i + 1));
            }
        } else {
            // No more hooks once stopped (how far a second thread got by
            // then is its own affair).
            EXPECT_EQ(serves, c.stopAt);
            EXPECT_FALSE(finished);
        }
    }
}

TEST(DrawSampleCache32, TooLargeSupersampledBitmapRaises) {
    TBitmap32 target(577, 313);
    target.Clear(0xFF102030);
    EXPECT_ANY_THROW(DrawSampleCache32(TSampleCache(100, 50), target, options(1e6)));
    EXPECT_ANY_THROW(DrawSampleCache32(TSampleCache(100, 50), target,
                                       options(std::numeric_limits<double>::infinity())));
    EXPECT_EQ(target.Pixel(5, 5), 0xFF102030u);
}

TEST(DrawSampleCache32, EmptyTargetDrawsNothing) {
    TBitmap32 target;
    EXPECT_FALSE(DrawSampleCache32(TSampleCache(100, 50), target, options(4.0)));
    EXPECT_TRUE(target.Empty());
}

} // namespace
