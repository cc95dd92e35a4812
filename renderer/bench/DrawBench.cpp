// SPDX-License-Identifier: MIT
//
// Drawing from a ready sample cache against decoding the file, and the
// kernel resampler against pixman's separable-convolution Lanczos-3 on the
// renderer's own job (2308 x 1252 -> 577 x 313). Run through run.sh, which
// makes the music-like 5-minute MP3 and passes it as --audio=FILE.
//
// Figures are meant as ratios between benchmarks of one run: the machine is
// shared. The quality counters give each resampler's largest and mean
// difference (in 8-bit levels) from a double-precision Lanczos-3.

#include "BenchStart.h"
#include "Drawing.h"
#include "ReferenceDrawing.h"
#include "audio/bass.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/Resamplers.h"
#include "renderer/BASSSampler.h"
#include "testsupport/PixmanReference.h"
#include "testsupport/ReferenceLanczos.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <iostream>
#include <string>

namespace {

std::string audioFile;
constexpr int kTargetW = 577, kTargetH = 313, kFactor = 4;
constexpr int kSuperW = kTargetW * kFactor, kSuperH = kTargetH * kFactor;

TSamplePictureOptions pictureOptions() {
    TSamplePictureOptions o;
    o.LeftColor = 0xFF00FF00;
    o.RightColor = 0xFFFF0000;
    o.AntialiasingLevel = kFactor;
    return o;
}

const TSampleCache& fileCache() {
    static const TSampleCache cache = [] {
        TSampleCache c;
        ExtractSamples(audioFile, c);
        return c;
    }();
    return cache;
}

void bmDecodeFile(benchmark::State& state) {
    for (auto _ : state) {
        TSampleCache cache;
        ExtractSamples(audioFile, cache);
        benchmark::DoNotOptimize(cache.data());
    }
}

void bmDrawFromCache(benchmark::State& state) {
    const TSampleCache& cache = fileCache();
    TBitmap32 target(kTargetW, kTargetH);
    for (auto _ : state) {
        target.Clear(0xFF000000);
        benchmark::DoNotOptimize(ravlo::detail::DrawSampleCache32(cache, target, pictureOptions()));
    }
    state.counters["cacheBytes"] = static_cast<double>(cache.size());
}

// The supersampled picture the renderer hands to the resampler.
void supersampledPicture(TBitmap32& super) {
    super.SetSize(kSuperW, kSuperH);
    ravlo::test::ReferenceWaveform(fileCache(), super, pictureOptions());
}

// Double-precision separable Lanczos-3 at factor 4 with edge renormalising,
// premultiplied, as the reference both resamplers are measured against.
std::vector<double> referenceDownscale(const TBitmap32& src) {
    auto weights = [](int srcLen, int i, std::vector<std::pair<int, double>>& out) {
        out.clear();
        const double c = (i + 0.5) * kFactor;
        double sum = 0;
        for (int j = std::max(0, int(c) - 13); j < std::min(srcLen, int(c) + 13); ++j) {
            const double w = ravlo::test::Lanczos3((j + 0.5 - c) / kFactor);
            if (w != 0.0) {
                out.emplace_back(j, w);
                sum += w;
            }
        }
        for (auto& p : out) {
            p.second /= sum;
        }
    };
    std::vector<double> mid(static_cast<std::size_t>(kTargetH) * kSuperW * 4, 0.0);
    std::vector<std::pair<int, double>> w;
    for (int y = 0; y < kTargetH; ++y) {
        weights(kSuperH, y, w);
        for (auto [j, wt] : w) {
            for (int x = 0; x < kSuperW; ++x) {
                const TColor32 p = src.Pixel(x, j);
                const double a = (p >> 24) / 255.0;
                double* m = &mid[(static_cast<std::size_t>(y) * kSuperW + x) * 4];
                m[0] += wt * (p & 0xFF) * a;
                m[1] += wt * ((p >> 8) & 0xFF) * a;
                m[2] += wt * ((p >> 16) & 0xFF) * a;
                m[3] += wt * (p >> 24);
            }
        }
    }
    std::vector<double> out(static_cast<std::size_t>(kTargetH) * kTargetW * 4, 0.0);
    for (int x = 0; x < kTargetW; ++x) {
        weights(kSuperW, x, w);
        for (int y = 0; y < kTargetH; ++y) {
            double* o = &out[(static_cast<std::size_t>(y) * kTargetW + x) * 4];
            for (auto [j, wt] : w) {
                const double* m = &mid[(static_cast<std::size_t>(y) * kSuperW + j) * 4];
                for (int c = 0; c < 4; ++c) {
                    o[c] += wt * m[c];
                }
            }
        }
    }
    return out;
}

// Both resamplers composite the picture over an opaque black target, as the
// renderer does; the ideal result there is the reference's premultiplied
// colour, clipped to 0..255.
void qualityCounters(benchmark::State& state, const TBitmap32& got) {
    static TBitmap32 super;
    static const std::vector<double> ref = [] {
        supersampledPicture(super);
        return referenceDownscale(super);
    }();
    double worst = 0.0, sum = 0.0;
    for (int y = 0; y < kTargetH; ++y) {
        for (int x = 0; x < kTargetW; ++x) {
            const TColor32 p = got.Pixel(x, y);
            const double* r = &ref[(static_cast<std::size_t>(y) * kTargetW + x) * 4];
            for (int c = 0; c < 3; ++c) {
                const double e = std::abs(((p >> (8 * c)) & 0xFF) - std::clamp(r[c], 0.0, 255.0));
                worst = std::max(worst, e);
                sum += e;
            }
        }
    }
    state.counters["maxErr"] = worst;
    state.counters["meanErr"] = sum / (kTargetW * kTargetH * 3.0);
}

void bmResampleKernel(benchmark::State& state) {
    TBitmap32 super;
    supersampledPicture(super);
    super.SetResampler(std::make_unique<TKernelResampler>());
    super.SetDrawMode(dmBlend);
    TBitmap32 target(kTargetW, kTargetH);
    for (auto _ : state) {
        target.Clear(0xFF000000);
        target.Draw(target.BoundsRect(), super.BoundsRect(), super);
        benchmark::DoNotOptimize(target.Bits());
    }
    qualityCounters(state, target);
}

void bmResamplePixman(benchmark::State& state) {
    TBitmap32 super;
    supersampledPicture(super);
    ravlo::test::premultiply(super.Bits(), static_cast<std::size_t>(kSuperW) * kSuperH);
    TBitmap32 target(kTargetW, kTargetH);
    ravlo::test::PixmanDownscale pixman(super.Bits(), kSuperW, kSuperH, target.Bits(), kFactor);
    for (auto _ : state) {
        target.Clear(0xFF000000);
        pixman.run(ravlo::test::PixmanDownscale::Op::over);
        benchmark::DoNotOptimize(target.Bits());
    }
    qualityCounters(state, target);
}

// The drawing shares its strips with a second thread: the CPU time of the
// whole process counts both (decoding runs on one, so it is the same there).
BENCHMARK(bmDecodeFile)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(bmDrawFromCache)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(bmResampleKernel)->Unit(benchmark::kMillisecond);
BENCHMARK(bmResamplePixman)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (const int failed = ravlo::bench::StartAudioBench("renderer_bench", argc, argv, audioFile)) {
        return failed;
    }
    if (fileCache().empty()) {
        std::cerr << "renderer_bench: cannot decode " << audioFile << "\n";
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BASS_Free();
    return 0;
}
