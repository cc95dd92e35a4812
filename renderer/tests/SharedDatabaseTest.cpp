// SPDX-License-Identifier: MIT
//
// One database file written by many renders at once: renders in separate
// processes take turns at it, so none loses another's entry.

#include "RenderThreadSupport.h"
#include "SampleSource.h"
#include "platform/io/Streams.h"
#include "thumbs/ThumbDatabase.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ravlo::test;
using ravlo::detail::ObtainSamples;
using ravlo::detail::SampleRequest;

// Samples that tell the files apart, made without decoding: the renders
// then spend their time on the database, where turns matter.
SampleRequest fakeDecoder() {
    SampleRequest request;
    request.extract = [](const std::string& fileName, TSampleCache& cache) {
        cache.assign(64, 0);
        for (std::size_t i = 0; i < cache.size(); ++i) {
            // The sum is cut to its low byte, so samples rise by one and wrap at 256: a
            // 40-character path ending in '3' gives 1240 + 51 = 1291, hence 11 first and 74 last.
            cache[i] = static_cast<std::uint8_t>(fileName.size() * 31 + fileName.back() + i);
        }
        return ravlo::ExtractionResult::samples;
    };
    return request;
}

// Runs the same extractor on the same path string a render gets; the path's length enters the
// values, so another spelling of it would not match.
TSampleCache expectedSamples(const fs::path& file) {
    TSampleCache cache;
    fakeDecoder().extract(file.string(), cache);
    return cache;
}

void writeFile(const fs::path& file, std::size_t size) {
    // An ofstream does not create missing folders, so this comes first.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(size, 'a');
}

TSampleCache entryOf(TThumbDatabase& db, const fs::path& file) {
    TMemoryStream stream;
    std::int64_t v1 = 0, v2 = 0;
    std::string id;
    // A missing entry or another id gives an empty cache, which cannot equal the 64 expected
    // bytes, so the caller's comparison reports it.
    if (!db.ReadEntry(file.string(), stream, v1, v2, id) || id != "SESC") {
        return {};
    }
    const auto* bytes = stream.GetMemory();
    return TSampleCache(bytes, bytes + stream.GetSize());
}

TEST(SharedDatabase, TwoProcessesStoringIntoOneFolderKeepEveryEntry) {
    constexpr int kFilesEach = 12;
    const fs::path folder = TestFolder();
    const auto fileOf = [&](int process, int i) {
        return folder / ("p" + std::to_string(process) + "_" + std::to_string(i) + ".mp3");
    };
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kFilesEach; ++i) {
            writeFile(fileOf(p, i), 100 + static_cast<std::size_t>(i));
        }
    }
    auto options = BasicOptions();
    options.StoreInThumbDatabase = true;
    const auto storeAll = [&](int process) {
        bool stored = true;
        for (int i = 0; i < kFilesEach; ++i) {
            TSampleCache cache;
            // The call stands left of && so that every file is still stored after one has failed.
            stored = ObtainSamples(fileOf(process, i).string(), options, cache, fakeDecoder())
                         .databaseWritten &&
                     stored;
        }
        return stored;
    };

    // Both start together: the child waits for the parent's byte.
    int gate[2];
    // The pipe must exist before the fork for both processes to inherit it.
    ASSERT_EQ(::pipe(gate), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char go = 0;
        // Blocks until the parent writes. The child leaves through _exit with its result as
        // status, so it never runs on into the parent's checks or exit handlers.
        const bool started = ::read(gate[0], &go, 1) == 1;
        ::_exit(started && storeAll(1) ? 0 : 1);
    }
    ::close(gate[0]);
    EXPECT_EQ(::write(gate[1], "g", 1), 1);
    ::close(gate[1]);
    const bool parentStored = storeAll(0);
    int status = 0;
    // Reaping the child also ensures its last store is finished before the database is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(parentStored);

    TThumbDatabase db;
    db.LoadFromFile((folder / ravlo::kThumbDatabaseFileName).string());
    EXPECT_EQ(db.EntryCount, 2 * kFilesEach);
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kFilesEach; ++i) {
            EXPECT_EQ(entryOf(db, fileOf(p, i)), expectedSamples(fileOf(p, i))) << fileOf(p, i);
        }
    }
}

} // namespace
