// SPDX-License-Identifier: MIT
//
// Save and load costs of the tag library, each next to a baseline measured
// in the same run: copying the file with cp for the saves, reading the file
// for the load. run.sh turns the times into ratios.
//
//   CopyWithCp:     cp of the 50 MB file (nothing made durable).
//   CopyWithCpSync: cp, then fsync of the copy: the same durability as the
//                   crash-safe save, so its honest baseline.
//   SaveFits:  50 MB file, the new tag fits into the old one (padding).
//   SaveGrows: the tag grows by 100 KB, so the 50 MB behind it moves
//              (crash-safe replacement, and in place for comparison).
//   Load1MB:   a tag holding 1 MB of frames.

#include "tags/id3v2.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t kAudioSize = 50u << 20;
constexpr std::size_t kGrowStep = 100u << 10;

std::string benchDir() {
    const char* dir = std::getenv("RAVLO_BENCH_DIR");
    return dir != nullptr ? dir : "/tmp";
}

std::string path(const std::string& name) {
    return benchDir() + "/ravlo-bench-" + std::to_string(::getpid()) + "-" + name;
}

std::vector<std::uint8_t> pseudoRandom(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> out(n);
    std::uint32_t x = seed | 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return out;
}

// A 50 MB "audio" file with a fresh tag of a 1 KB frame at its start.
std::string makeAudioFile(const std::string& name) {
    const std::string file = path(name);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const auto chunk = pseudoRandom(1u << 20, 7);
        for (std::size_t done = 0; done < kAudioSize; done += chunk.size()) {
            out.write(reinterpret_cast<const char*>(chunk.data()),
                      static_cast<std::streamsize>(chunk.size()));
        }
    }
    Tid3v2tag tag;
    const std::uint32_t i = tag.FrameIndex.AddFrame("PRIV");
    tag.FrameIndex.Entry(i).Stream->Assign(pseudoRandom(1024, 3));
    if (tag.SaveToFile(file, 3, 0, 0) != 0) {
        std::abort();
    }
    return file;
}

long maxRssKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void runCp(const std::string& from, const std::string& to) {
    const char* argv[] = {"cp", from.c_str(), to.c_str(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::abort();
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

void bmCopyWithCp(benchmark::State& state) {
    const std::string file = makeAudioFile("cp-src");
    const std::string copy = path("cp-dst");
    for (auto _ : state) {
        runCp(file, copy);
    }
    ::unlink(copy.c_str());
    ::unlink(file.c_str());
}

void bmCopyWithCpSync(benchmark::State& state) {
    const std::string file = makeAudioFile("cpsync-src");
    const std::string copy = path("cpsync-dst");
    for (auto _ : state) {
        runCp(file, copy);
        const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            state.SkipWithError("fsync of the copy failed");
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ::unlink(copy.c_str());
    ::unlink(file.c_str());
}

void bmSaveFits(benchmark::State& state) {
    const std::string file = makeAudioFile("fits");
    Tid3v2tag tag;
    tag.LoadFromFile(file, 0);
    std::uint8_t flip = 0;
    for (auto _ : state) {
        tag.FrameIndex.Entry(1).Stream->GetMemory()[0] = flip++;
        if (tag.SaveToFile("=", idKeepVersion, idKeepRevision, idKeepOffset) != 0) {
            state.SkipWithError("save failed");
        }
    }
    ::unlink(file.c_str());
}

void bmSaveGrows(benchmark::State& state) {
    const bool safe = state.range(0) != 0;
    const std::string file = makeAudioFile(safe ? "grows-safe" : "grows-inplace");
    Tid3v2tag tag;
    tag.LoadFromFile(file, 0);
    tag.SafeSave = safe;
    const long rssBefore = maxRssKb();
    std::size_t frameSize = 1024;
    for (auto _ : state) {
        frameSize += kGrowStep;
        tag.FrameIndex.Entry(1).Stream->SetSize(static_cast<std::int64_t>(frameSize));
        if (const std::uint16_t r =
                tag.SaveToFile("=", idKeepVersion, idKeepRevision, idKeepOffset);
            r != 0) {
            state.SkipWithError(("save failed: " + std::to_string(r)).c_str());
            break;
        }
    }
    // Peak memory beyond the frames: the file is never held whole.
    state.counters["rss_growth_kb"] =
        static_cast<double>(maxRssKb() - rssBefore) - static_cast<double>(frameSize) / 1024;
    ::unlink(file.c_str());
}

std::string makeTagFile(std::size_t frameBytes) {
    const std::string file = path("load");
    std::ofstream(file, std::ios::binary | std::ios::trunc).write("audio", 5);
    Tid3v2tag tag;
    for (std::size_t done = 0; done < frameBytes; done += 10240) {
        const std::uint32_t i = tag.FrameIndex.AddFrame("PRIV");
        tag.FrameIndex.Entry(i).Stream->Assign(pseudoRandom(10240, static_cast<std::uint32_t>(i)));
    }
    if (tag.SaveToFile(file, 4, 0, 0) != 0) {
        std::abort();
    }
    return file;
}

void bmLoad1Mb(benchmark::State& state) {
    const std::string file = makeTagFile(1u << 20);
    for (auto _ : state) {
        Tid3v2tag tag;
        if (tag.LoadFromFile(file, 0) != 0) {
            state.SkipWithError("load failed");
        }
        benchmark::DoNotOptimize(tag.FrameIndex.FrameCount);
    }
    ::unlink(file.c_str());
}

void bmRead1Mb(benchmark::State& state) {
    const std::string file = makeTagFile(1u << 20);
    std::vector<char> buffer(2u << 20);
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
    }
    ::unlink(file.c_str());
}

} // namespace

BENCHMARK(bmCopyWithCp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(bmCopyWithCpSync)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(bmSaveFits)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(bmSaveGrows)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(bmLoad1Mb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bmRead1Mb)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
