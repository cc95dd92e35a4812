// SPDX-License-Identifier: MIT
//
// A database of 10,000 entries of 350 bytes each: loading it and reading one
// entry, and adding one entry and saving. Each figure is printed as a ratio
// to a baseline measured in the same run on the same file (reading it whole;
// copying it with and without pushing it to the disk), because the machine
// is shared and absolute times mean little.

#include "platform/io/Streams.h"
#include "tags/id3v2.h"
#include "testsupport/ScratchDir.h"
#include "thumbs/ThumbDatabase.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 10000;
constexpr std::size_t kEntrySize = 350;

// A sample picture is two level bytes per block: smooth, with noise.
std::vector<std::uint8_t> samplePicture(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(kEntrySize);
    int level = 64;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        level = std::clamp(level + static_cast<int>(random() % 17) - 8, 0, 255);
        bytes[i] = static_cast<std::uint8_t>(level);
    }
    return bytes;
}

struct Folder {
    ravlo::test::ScratchDir scratch{ravlo::test::ScratchPlace::systemTemp, "thumbs-bench"};
    fs::path dir = scratch.path();
    std::string db;
    std::string lastAudio; // the entry a lookup scans the whole catalogue for
    std::string copyTarget;

    Folder() {
        db = (dir / "Thumbs Quillet Dialogs.db").string();
        copyTarget = (dir / "copy.db").string();
        TThumbDatabase database;
        database.LoadFromFile(db);
        for (int i = 0; i < kEntries; ++i) {
            // Catalogued files need not exist for the catalogue to be full;
            // only the one looked up must have its recorded size.
            const std::string audio = (dir / ("track " + std::to_string(i) + ".mp3")).string();
            if (i == kEntries - 1) {
                std::ofstream(audio) << "audio";
                lastAudio = audio;
            }
            TMemoryStream data;
            const auto bytes = samplePicture(static_cast<unsigned>(i));
            data.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
            if (!database.AddEntry(audio, data, -1, -1, "SESC", TThumbDatabase::tdCompressed,
                                   TThumbDatabase::tdWhenSizeChanged))
                std::abort();
        }
        if (!database.SaveToFile(db))
            std::abort();
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

std::vector<char> readWhole(const std::string& path) {
    std::vector<char> bytes(fs::file_size(path));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);
    return bytes;
}

void copyFile(const std::string& from, const std::string& to, bool sync) {
    const std::vector<char> bytes = readWhole(from);
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    if (sync)
        ::fsync(fd);
    ::close(fd);
}

void BaselineReadFile(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(readWhole(folder().db));
}

// The tag library's share of a load: the frames without the catalogue.
void TagLoadOnly(benchmark::State& state) {
    for (auto _ : state) {
        Tid3v2tag tag;
        benchmark::DoNotOptimize(tag.LoadFromFile(folder().db, 0));
    }
}

void LoadAndReadEntry(benchmark::State& state) {
    for (auto _ : state) {
        TThumbDatabase db;
        db.LoadFromFile(folder().db);
        TMemoryStream data;
        std::int64_t v1 = 0;
        std::int64_t v2 = 0;
        std::string id;
        if (!db.ReadEntry(folder().lastAudio, data, v1, v2, id))
            state.SkipWithError("entry not found");
    }
}

void BaselineCopyFile(benchmark::State& state) {
    for (auto _ : state)
        copyFile(folder().db, folder().copyTarget, false);
}

void BaselineCopyFileSynced(benchmark::State& state) {
    for (auto _ : state)
        copyFile(folder().db, folder().copyTarget, true);
}

void AddEntryAndSave(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        copyFile(folder().db, folder().copyTarget, false);
        TThumbDatabase db;
        db.LoadFromFile(folder().copyTarget);
        TMemoryStream data;
        const auto bytes = samplePicture(static_cast<unsigned>(kEntries + n));
        data.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        const std::string audio = (folder().dir / ("new " + std::to_string(n++) + ".mp3")).string();
        state.ResumeTiming();
        if (!db.AddEntry(audio, data, -1, -1, "SESC", TThumbDatabase::tdCompressed,
                         TThumbDatabase::tdWhenSizeChanged) ||
            !db.SaveToFile(folder().copyTarget))
            state.SkipWithError("add or save failed");
    }
}

BENCHMARK(BaselineReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(TagLoadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAndReadEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineCopyFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineCopyFileSynced)->Unit(benchmark::kMillisecond);
BENCHMARK(AddEntryAndSave)->Unit(benchmark::kMillisecond);

// Prints the usual table, then each operation as a multiple of its baselines.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        ratio("TagLoadOnly", "BaselineReadFile");
        ratio("LoadAndReadEntry", "BaselineReadFile");
        ratio("LoadAndReadEntry", "TagLoadOnly");
        ratio("AddEntryAndSave", "BaselineCopyFile");
        ratio("AddEntryAndSave", "BaselineCopyFileSynced");
    }

private:
    void ratio(const std::string& what, const std::string& baseline) {
        if (!times_.count(what) || !times_.count(baseline) || times_[baseline] <= 0)
            return;
        std::cout << what << " / " << baseline << " = " << times_[what] / times_[baseline] << "\n";
    }
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    folder();
    std::cout << "database: " << kEntries << " entries of " << kEntrySize << " bytes, "
              << fs::file_size(folder().db) << " bytes on disk\n";
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
