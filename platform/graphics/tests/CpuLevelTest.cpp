// SPDX-License-Identifier: MIT
//
// The instruction sets the hot loops are built for: the one picked is what
// the processor reports (its own list, read by the kernel, as the oracle),
// lowered as the environment asks; and every set resamples to the same
// bytes.

#include "platform/graphics/CpuLevel.h"

#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/Resamplers.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

namespace {

using ravlo::detail::ActiveCpuLevel;
using ravlo::detail::CpuLevel;
using ravlo::detail::SetCpuLevel;
using ravlo::detail::SupportedCpuLevel;

// Restores the level a test found (the environment's) when it ends, passed
// or not.
struct RestoreLevel {
    CpuLevel found = ActiveCpuLevel();
    ~RestoreLevel() { SetCpuLevel(found); }
};

std::set<std::string> cpuFlags() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            std::set<std::string> flags;
            for (std::string w; words >> w;) {
                flags.insert(w);
            }
            return flags;
        }
    }
    return {};
}

TEST(CpuLevel, IsWhatTheProcessorReportsLoweredAsAsked) {
#if RAVLO_CPU_VARIANTS
    const std::set<std::string> flags = cpuFlags();
    ASSERT_FALSE(flags.empty()) << "no flags line in /proc/cpuinfo";
    const auto has = [&](std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (flags.count(n) == 0) {
                return false;
            }
        }
        return true;
    };
    const bool level3 = has({"avx2", "fma", "bmi1", "bmi2"});
    const bool level4 = level3 && has({"avx512f", "avx512bw", "avx512cd", "avx512dq", "avx512vl"});
    EXPECT_EQ(SupportedCpuLevel(), level4   ? CpuLevel::Level4
                                   : level3 ? CpuLevel::Level3
                                            : CpuLevel::Baseline);
#else
    EXPECT_EQ(SupportedCpuLevel(), CpuLevel::Baseline); // one build only
#endif
    const char* asked = std::getenv("RAVLO_CPU_LEVEL");
    if (asked != nullptr && std::string(asked) == "baseline") {
        EXPECT_EQ(ActiveCpuLevel(), CpuLevel::Baseline);
    } else if (asked == nullptr) {
        EXPECT_EQ(ActiveCpuLevel(), SupportedCpuLevel());
    }
    RestoreLevel restore;
    SetCpuLevel(CpuLevel::Level4); // never above what the processor has
    EXPECT_EQ(ActiveCpuLevel(), SupportedCpuLevel());
    SetCpuLevel(CpuLevel::Baseline);
    EXPECT_EQ(ActiveCpuLevel(), CpuLevel::Baseline);
}

// Translucent, with opaque and empty stretches, so the blocks the resampler
// skips and the ones it sums both occur.
void paintSource(TBitmap32& src) {
    std::uint32_t state = 12345;
    for (int y = 0; y < src.Height(); ++y) {
        for (int x = 0; x < src.Width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const bool empty = (x / 40 + y / 7) % 3 == 0;
            src.SetPixel(x, y, empty ? 0u : (state >> 8) | (x % 2 == 0 ? 0xFF000000u : 0u));
        }
    }
}

TEST(KernelResampler, EveryInstructionSetResamplesTheSameBytes) {
    struct Case {
        int srcW, srcH, dstW, dstH;
        TDrawMode mode;
    };
    const Case cases[] = {
        {577, 313, 97, 61, dmOpaque}, {300, 200, 299, 201, dmBlend}, {64, 48, 250, 190, dmBlend},
        {1000, 40, 33, 7, dmOpaque},  {13, 900, 5, 31, dmBlend},
    };
    RestoreLevel restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.srcW) + "x" + std::to_string(c.srcH) + " onto " +
                     std::to_string(c.dstW) + "x" + std::to_string(c.dstH));
        TBitmap32 src(c.srcW, c.srcH);
        src.SetResampler(std::make_unique<TKernelResampler>());
        paintSource(src);
        src.SetDrawMode(c.mode);
        const auto draw = [&](CpuLevel level, TBitmap32& dst) {
            SetCpuLevel(level);
            dst.Clear(0xFF336699);
            dst.Draw(dst.BoundsRect(), src.BoundsRect(), src);
        };
        TBitmap32 own(c.dstW, c.dstH);
        draw(SupportedCpuLevel(), own);
        for (const CpuLevel level : {CpuLevel::Level3, CpuLevel::Baseline}) {
            TBitmap32 lower(c.dstW, c.dstH);
            draw(level, lower);
            int differing = 0;
            for (int y = 0; y < c.dstH; ++y) {
                for (int x = 0; x < c.dstW; ++x) {
                    differing += lower.Pixel(x, y) != own.Pixel(x, y);
                }
            }
            EXPECT_EQ(differing, 0) << "at level " << static_cast<int>(level);
        }
    }
}

} // namespace
