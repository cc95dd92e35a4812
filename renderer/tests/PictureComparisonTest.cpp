// SPDX-License-Identifier: MIT
//
// The renderer's drawing against the plain whole-bitmap drawing of the same
// picture (ReferenceDrawing.h): a table of levels, sizes and caches, each
// over an opaque patterned target, within one level per channel. Float sums
// taken in another order may round the other way; more than that would be
// a different picture.

#include "Drawing.h"
#include "ReferenceDrawing.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/CpuLevel.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ravlo::detail::CpuLevel;
using ravlo::detail::DrawSampleCache32;
using ravlo::detail::SetCpuLevel;
using ravlo::detail::SupportedCpuLevel;
using ravlo::test::ReferenceDraw;

// Levels that rise and fall like music, from a fixed seed; ceiling caps
// them, so a case can keep every column inside the picture or not.
TSampleCache musicLike(std::size_t bytes, int ceiling = 255, std::uint32_t seed = 7) {
    TSampleCache cache(bytes);
    std::uint32_t state = seed;
    int envelope = 60;
    for (std::size_t i = 0; i < bytes; ++i) {
        state = state * 1664525u + 1013904223u;
        if (i % 64 == 0) {
            envelope = static_cast<int>(state >> 25); // 0..127
        }
        const int level = envelope + static_cast<int>((state >> 8) % 130);
        cache[i] = static_cast<std::uint8_t>(std::min(level, ceiling));
    }
    return cache;
}

// Opaque, with something in every channel, so a blend shows in all of them.
void paintTarget(TBitmap32& target) {
    for (int y = 0; y < target.Height(); ++y) {
        for (int x = 0; x < target.Width(); ++x) {
            target.SetPixel(x, y,
                            0xFF000000u | ((x * 7u + 11) % 256) << 16 | ((y * 5u + 3) % 256) << 8 |
                                ((x + y) * 3u % 256));
        }
    }
}

struct Case {
    std::string what;
    int width, height;
    double level;
    std::function<TSampleCache()> cache;
    TColor32 left = 0xFF00FF00;
    TColor32 right = 0xFFFF0000;
};

// The largest channel difference and where it is.
std::string compare(const TBitmap32& got, const TBitmap32& want, int& worst) {
    worst = 0;
    std::ostringstream where;
    for (int y = 0; y < got.Height(); ++y) {
        for (int x = 0; x < got.Width(); ++x) {
            const TColor32 a = got.Pixel(x, y), b = want.Pixel(x, y);
            for (int s = 0; s < 32; s += 8) {
                const int d = std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF));
                if (d > worst) {
                    worst = d;
                    where.str("");
                    where << "at " << x << "," << y << std::hex << ": " << a << " vs " << b;
                }
            }
        }
    }
    return where.str();
}

// The reference table: levels, sizes and caches that take every path of
// the drawing.
std::vector<Case> referenceCases() {
    const auto music = [](std::size_t bytes, int ceiling = 255) {
        return [=] { return musicLike(bytes, ceiling); };
    };
    return {
        {"level 0", 97, 61, 0.0, music(3000)},
        {"level 1", 97, 61, 1.0, music(3000)},
        {"level 1.5", 97, 61, 1.5, music(3000)},
        {"level 2", 97, 61, 2.0, music(3000)},
        {"level 3", 97, 61, 3.0, music(3000)},
        {"level 4", 97, 61, 4.0, music(3000)},
        {"level 8", 97, 61, 8.0, music(3000)},
        {"level 16", 97, 61, 16.0, music(3000)},
        {"level 64 on a small target", 21, 13, 64.0, music(3000)},
        {"level 200 on a small target, clipped", 9, 6, 200.0, music(800)},
        {"level 2.5, a long cache sampled with gaps", 120, 45, 2.5, music(40001)},
        {"577 x 313 at level 4 with a 31006-byte cache", 577, 313, 4.0, music(31006, 200)},
        {"100 x 50 at level 1.5", 100, 50, 1.5, music(400)},
        {"levels above 200 clipped at the edges", 80, 40, 4.0,
         [] {
             TSampleCache c = musicLike(600);
             for (std::size_t i = 0; i < c.size(); ++i) {
                 c[i] = static_cast<std::uint8_t>(200 + c[i] % 56);
             }
             return c;
         }},
        {"bars far outnumbering their kinds: five pairs of levels in turn", 40, 20, 24.0,
         [] {
             const std::uint8_t levels[][2] = {{0, 0}, {90, 30}, {30, 90}, {200, 200}, {90, 31}};
             TSampleCache c(12000);
             for (std::size_t i = 0; i < c.size(); ++i) {
                 c[i] = levels[(i / 2 + i / 14) % 5][i % 2];
             }
             return c;
         }},
        {"a cache shorter than one pair per column", 90, 40, 3.0, music(14)},
        {"a cache of one odd byte past its pairs", 60, 30, 2.0, music(41)},
        {"silence: the centre line alone", 70, 30, 4.0, [] { return TSampleCache(300, 0); }},
        {"translucent colours", 90, 50, 3.0, music(2000), 0x80FF00FF, 0x4000FFFF},
        {"a transparent end colour", 90, 50, 2.0, music(2000), 0xFF123456, 0x00000000},
        {"one row", 50, 1, 4.0, music(500)},
        {"two pixels wide at factor 1", 2, 20, 1.0, music(100)},
        {"two pixels wide at factor 2", 2, 20, 2.0, music(100)},
    };
}

TSamplePictureOptions optionsOf(const Case& c) {
    TSamplePictureOptions options;
    options.LeftColor = c.left;
    options.RightColor = c.right;
    options.AntialiasingLevel = c.level;
    return options;
}

TEST(PictureComparison, MatchesTheWholeBitmapDrawing) {
    for (const Case& c : referenceCases()) {
        SCOPED_TRACE(c.what);
        const TSamplePictureOptions options = optionsOf(c);
        const TSampleCache cache = c.cache();
        TBitmap32 got(c.width, c.height), want(c.width, c.height);
        paintTarget(got);
        paintTarget(want);
        const bool gotDrawn = DrawSampleCache32(cache, got, options);
        const bool wantDrawn = ReferenceDraw(cache, want, options);
        EXPECT_EQ(gotDrawn, wantDrawn);
        int worst = 0;
        const std::string where = compare(got, want, worst);
        EXPECT_LE(worst, 1) << where;
        EXPECT_EQ(got.DrawMode(), dmBlend);
    }
}

// The same bytes on every processor: each case drawn with the hot loops
// held to each lower instruction set equals, pixel for pixel, the drawing
// at the level this processor offers. (On a processor without AVX2 every
// level is the plain one and this compares it with itself;
// RAVLO_CPU_LEVEL=baseline runs the table above at that level too.)
TEST(PictureComparison, EveryInstructionSetDrawsTheSameBytes) {
    struct Restore { // the level the test found (the environment's)
        CpuLevel found = ravlo::detail::ActiveCpuLevel();
        ~Restore() { SetCpuLevel(found); }
    } restore;
    const auto draw = [](const Case& c, const TSampleCache& cache, CpuLevel level,
                         TBitmap32& target) {
        SetCpuLevel(level);
        paintTarget(target);
        DrawSampleCache32(cache, target, optionsOf(c));
    };
    for (const Case& c : referenceCases()) {
        SCOPED_TRACE(c.what);
        const TSampleCache cache = c.cache();
        TBitmap32 own(c.width, c.height);
        draw(c, cache, SupportedCpuLevel(), own);
        for (const CpuLevel level : {CpuLevel::Level3, CpuLevel::Baseline}) {
            SCOPED_TRACE(static_cast<int>(level));
            TBitmap32 lower(c.width, c.height);
            draw(c, cache, level, lower);
            int worst = 0;
            const std::string where = compare(lower, own, worst);
            EXPECT_EQ(worst, 0) << where;
        }
    }
}

// The drawing keeps working memory on its thread between drawings: a
// drawing started from a hook of another (a window painting while the
// message queue is served) must not share it, and one that ended by an
// exception must leave it fit for the next.
TEST(PictureComparison, DrawingsInsideAHookAndAfterAFailureMatchTheWholeBitmapDrawing) {
    const TSampleCache outerCache = musicLike(31006, 200);
    const TSampleCache innerCache = musicLike(3000, 255, 11);
    TSamplePictureOptions outer;
    outer.LeftColor = 0xFF00FF00;
    outer.RightColor = 0xFFFF0000;
    outer.AntialiasingLevel = 4.0;
    TSamplePictureOptions inner = outer;
    inner.AntialiasingLevel = 8.0;
    const auto check = [](const TSampleCache& cache, const TBitmap32& got,
                          const TSamplePictureOptions& options) {
        TBitmap32 want(got.Width(), got.Height());
        paintTarget(want);
        ReferenceDraw(cache, want, options);
        int worst = 0;
        const std::string where = compare(got, want, worst);
        EXPECT_LE(worst, 1) << where;
    };
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "the hook raises" : "the hook draws another picture");
        TBitmap32 got(577, 313), nested(97, 61);
        paintTarget(got);
        paintTarget(nested);
        int serves = 0;
        ravlo::detail::DrawingHooks hooks;
        hooks.serve = [&] {
            // Once after the picture is described, once before the strips,
            // then after the calling thread's first strip: between strips.
            if (++serves == 3) {
                if (failing) {
                    throw std::runtime_error("window gone");
                }
                EXPECT_TRUE(DrawSampleCache32(innerCache, nested, inner));
            }
            return true;
        };
        if (failing) {
            EXPECT_THROW(DrawSampleCache32(outerCache, got, outer, hooks), std::runtime_error);
            paintTarget(got);
            EXPECT_TRUE(DrawSampleCache32(outerCache, got, outer));
        } else {
            EXPECT_TRUE(DrawSampleCache32(outerCache, got, outer, hooks));
            check(innerCache, nested, inner);
        }
        EXPECT_GE(serves, 3);
        check(outerCache, got, outer);
    }
}

} // namespace
