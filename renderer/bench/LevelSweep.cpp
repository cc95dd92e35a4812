// SPDX-License-Identifier: MIT
//
// One antialiasing level on a 640 x 480 picture from a ready sample cache,
// in a process of its own so its memory peak is its own: the time of a
// draw (best of a few, process CPU time over both threads and wall time),
// the resident-set peak the drawing added, and the longest stretch of work
// (CPU time of the calling thread) between two calls of the hook the
// non-threaded entry point serves the message queue from. level-sweep.sh runs it per level and puts
// the figures side by side.
//
//   renderer_level_sweep --cache=FILE --level=L [--repeats=N] [--size=WxH]
//   renderer_level_sweep --audio=FILE --write-cache=FILE
//
// --size draws another target than 640 x 480 (577x313 is the render
// command's default), e.g. for a profiler run of a single draw.

#include "BenchStart.h"
#include "Drawing.h"
#include "platform/graphics/Bitmap32.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/resource.h>

namespace {

std::string argument(int argc, char** argv, const char* name) {
    const std::size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, n) == 0) {
            return argv[i] + n;
        }
    }
    return {};
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The work of the calling thread alone, whatever else the machine runs.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double wallMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    const std::string writeCache = argument(argc, argv, "--write-cache=");
    if (!writeCache.empty()) {
        std::string audio;
        if (const int failed =
                ravlo::bench::StartAudioBench("renderer_level_sweep", argc, argv, audio)) {
            return failed;
        }
        TSampleCache cache;
        ExtractSamples(audio, cache);
        std::ofstream(writeCache, std::ios::binary)
            .write(reinterpret_cast<const char*>(cache.data()),
                   static_cast<std::streamsize>(cache.size()));
        return cache.empty() ? 1 : 0;
    }
    std::ifstream in(argument(argc, argv, "--cache="), std::ios::binary);
    const TSampleCache cache{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string level = argument(argc, argv, "--level=");
    if (cache.empty() || level.empty()) {
        std::cerr << "usage: renderer_level_sweep --cache=FILE --level=L [--repeats=N] "
                     "[--size=WxH]\n";
        return 2;
    }
    const std::string repeatText = argument(argc, argv, "--repeats=");
    const int repeats = repeatText.empty() ? 3 : std::max(1, std::stoi(repeatText));

    TSamplePictureOptions options;
    options.LeftColor = 0xFF00FF00;
    options.RightColor = 0xFFFF0000;
    options.AntialiasingLevel = std::stod(level);
    int width = 640;
    int height = 480;
    if (const std::string size = argument(argc, argv, "--size=");
        !size.empty() &&
        (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width < 1 || height < 1)) {
        std::cerr << "renderer_level_sweep: --size wants WxH, e.g. 577x313\n";
        return 2;
    }
    TBitmap32 target(width, height);
    target.Clear(0xFF000000);
    const long before = peakKiB();

    double bestCpu = 1e300, bestWall = 1e300, longestGap = 0.0;
    for (int r = 0; r < repeats; ++r) {
        target.Clear(0xFF000000);
        double last = threadCpuMs();
        ravlo::detail::DrawingHooks hooks;
        hooks.serve = [&] {
            const double now = threadCpuMs();
            longestGap = std::max(longestGap, now - last);
            last = now;
            return true;
        };
        const double cpu0 = processCpuMs(), wall0 = wallMs();
        ravlo::detail::DrawSampleCache32(cache, target, options, hooks);
        const double wall1 = wallMs();
        longestGap = std::max(longestGap, threadCpuMs() - last);
        bestCpu = std::min(bestCpu, processCpuMs() - cpu0);
        bestWall = std::min(bestWall, wall1 - wall0);
    }
    std::printf("level %s cpu_ms %.3f wall_ms %.3f peak_added_kib %ld longest_gap_ms %.3f\n",
                level.c_str(), bestCpu, bestWall, peakKiB() - before, longestGap);
    return 0;
}
