// SPDX-License-Identifier: MIT
//
// A render of an MP3 the first time (decode, store the samples in the
// file's own tag) against the second time (samples from the tag), both
// in-process through DrawSamplePicture32, so program start-up is not part
// of either. Run through cache-run.sh, which makes the file and passes it
// as --audio=FILE (an untagged MP3); the benchmark works on copies of it.
//
// Figures are ratios between the two benchmarks of one run: the machine is
// shared.

#include "BenchStart.h"
#include "SampleSource.h"
#include "audio/bass.h"
#include "platform/graphics/Bitmap32.h"
#include "renderer/BASSSampler.h"
#include "renderer/Ravlo.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string audioFile;
constexpr int kTargetW = 577, kTargetH = 313;

TSamplePictureOptions pictureOptions() {
    TSamplePictureOptions o;
    o.LeftColor = 0xFF00FF00;
    o.RightColor = 0xFFFF0000;
    o.AntialiasingLevel = 4.0;
    o.StoreInTag = true;
    return o;
}

fs::path workCopy(const char* name) {
    const fs::path copy = fs::path(audioFile).parent_path() / name;
    fs::copy_file(audioFile, copy, fs::copy_options::overwrite_existing);
    return copy;
}

bool render(const fs::path& file) {
    TBitmap32 target(kTargetW, kTargetH);
    target.Clear(0xFF000000);
    return DrawSamplePicture32(file.string(), target, pictureOptions());
}

// Each iteration starts from a fresh untagged copy (copied untimed).
void bmFirstRenderDecodeAndStoreInTag(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path file = workCopy("bench-first.mp3");
        state.ResumeTiming();
        if (!render(file)) {
            state.SkipWithError("nothing drawn");
        }
    }
}

void bmSecondRenderFromTag(benchmark::State& state) {
    const fs::path file = workCopy("bench-second.mp3");
    if (!render(file)) { // the first render, which writes the tag
        state.SkipWithError("nothing drawn");
        return;
    }
    for (auto _ : state) {
        if (!render(file)) {
            state.SkipWithError("nothing drawn");
        }
    }
}

// The cache step alone of the second render (tag load, inflate), to tell
// it apart from drawing.
void bmSamplesFromTag(benchmark::State& state) {
    const fs::path file = workCopy("bench-samples.mp3");
    render(file);
    for (auto _ : state) {
        TSampleCache cache;
        ravlo::detail::ObtainSamples(file.string(), pictureOptions(), cache);
        if (cache.empty()) {
            state.SkipWithError("no samples in the tag");
        }
        benchmark::DoNotOptimize(cache.data());
    }
}

// Short runs: cache-run.sh repeats them with random interleaving, so a
// slow spell of the shared machine falls on both sides of the ratio.
BENCHMARK(bmFirstRenderDecodeAndStoreInTag)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(bmSecondRenderFromTag)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(bmSamplesFromTag)->Unit(benchmark::kMillisecond)->MinTime(0.2);

} // namespace

int main(int argc, char** argv) {
    // CPU time of one pass, as these figures were always measured.
    ravlo::SetExtractionThreads(1);
    if (const int failed =
            ravlo::bench::StartAudioBench("renderer_cache_bench", argc, argv, audioFile)) {
        return failed;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BASS_Free();
    return 0;
}
