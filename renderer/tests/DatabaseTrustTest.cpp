// SPDX-License-Identifier: MIT
//
// When the folder's database may answer for a file, and when a render may
// write it: only for the file that was decoded, as it was when decoded, and
// never over a database the loader could not read whole.

#include "RenderThreadSupport.h"
#include "SampleSource.h"
#include "platform/io/Files.h"
#include "platform/io/Streams.h"
#include "renderer/BASSSampler.h"
#include "renderer/DatabaseFlush.h"
#include "tags/id3v2.h"
#include "thumbs/ThumbDatabase.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ravlo::test;
using ravlo::SampleOrigin;

fs::path databaseIn(const fs::path& folder) {
    return folder / ravlo::kThumbDatabaseFileName;
}

// The same recording at a lower level: same length, same size, other samples.
AudioRecipe quieter(AudioRecipe recipe) {
    recipe.amplitude /= 4;
    return recipe;
}

TSampleCache someSamplesOf(std::size_t pairs) {
    TSampleCache cache(pairs * 2);
    for (std::size_t i = 0; i < cache.size(); ++i) {
        cache[i] = static_cast<std::uint8_t>(i * 5 % 251);
    }
    return cache;
}

TSampleCache decode(const fs::path& file) {
    TSampleCache cache;
    ExtractSamples(file.string(), cache);
    return cache;
}

struct Entry {
    bool found = false;
    TSampleCache samples;
    std::int64_t value1 = 0;
};

Entry entryOf(const fs::path& file) {
    TThumbDatabase db;
    db.LoadFromFile(databaseIn(file.parent_path()).string());
    TMemoryStream stream;
    std::int64_t v2 = 0;
    std::string id;
    Entry e;
    e.found = db.ReadEntry(file.string(), stream, e.value1, v2, id);
    e.samples.assign(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
    return e;
}

std::int64_t modifiedOf(const fs::path& file) {
    return ravlo::io::IdentityOf(file.string())->modified;
}

void setModified(const fs::path& file, std::int64_t nanoseconds) {
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(nanoseconds / 1'000'000'000),
                                static_cast<long>(nanoseconds % 1'000'000'000)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

ravlo::RenderReport obtain(const fs::path& file, const TSamplePictureOptions& options,
                           TSampleCache& cache, const ravlo::detail::SampleRequest& request = {}) {
    return ravlo::detail::ObtainSamples(file.string(), options, cache, request);
}

// Adds an entry for `file` to its folder's database the way a program
// that records no time writes it (both user values -1), in the writers'
// turn; true when it was saved.
bool addUntimedEntry(const fs::path& file, const TSampleCache& samples) {
    const std::string database = databaseIn(file.parent_path()).string();
    const ravlo::ThumbDatabaseUpdateLock turn(database);
    TThumbDatabase db;
    db.LoadFromFile(database);
    TMemoryStream stream;
    stream.WriteBuffer(samples.data(), static_cast<std::int64_t>(samples.size()));
    return db.AddEntry(file.string(), stream, -1, -1, SampleCacheFrameID,
                       TThumbDatabase::tdCompressed, TThumbDatabase::tdWhenSizeChanged) &&
           db.SaveToFile(database);
}

TEST(DatabaseTrust, AnEntryRecordsTheModificationTimeAndAnotherTimeIsAMiss) {
    const auto file = CopyFixture(ShortWav(2.0), "take.wav");
    auto options = BasicOptions();
    options.UseThumbDatabase = true;
    options.StoreInThumbDatabase = true;
    TSampleCache cache;
    ASSERT_EQ(obtain(file, options, cache).origin, SampleOrigin::extraction);
    const Entry stored = entryOf(file);
    ASSERT_TRUE(stored.found);
    EXPECT_EQ(stored.value1, modifiedOf(file));
    EXPECT_EQ(obtain(file, options, cache).origin, SampleOrigin::thumbDatabase);

    // Re-exported at the same length: other samples, same size, a new time.
    const auto size = fs::file_size(file);
    CopyFixture(quieter(ShortWav(2.0)), "take.wav");
    ASSERT_EQ(fs::file_size(file), size);
    setModified(file, stored.value1 + 1'000'000'000);
    const TSampleCache quieter = decode(file);
    ASSERT_NE(quieter, stored.samples);
    const auto report = obtain(file, options, cache);
    EXPECT_EQ(report.origin, SampleOrigin::extraction);
    EXPECT_EQ(cache, quieter);
    EXPECT_TRUE(report.databaseWritten);
    const Entry replaced = entryOf(file);
    EXPECT_EQ(replaced.samples, quieter);
    EXPECT_EQ(replaced.value1, modifiedOf(file));
    EXPECT_EQ(obtain(file, options, cache).origin, SampleOrigin::thumbDatabase);
}

TEST(DatabaseTrust, AnEntryWrittenBeforeTimesWereRecordedIsStillFoundBySize) {
    const auto file = CopyFixture(ShortWav(1.0), "old.wav");
    const TSampleCache samples = decode(file);
    ASSERT_TRUE(addUntimedEntry(file, samples));
    auto options = BasicOptions();
    options.UseThumbDatabase = true;
    TSampleCache cache;
    EXPECT_EQ(obtain(file, options, cache).origin, SampleOrigin::thumbDatabase);
    EXPECT_EQ(cache, samples);
}

// Another program renames a file over the one being decoded, as a tag
// editor or a download finishing does.
TEST(DatabaseTrust, AFileRenamedOverDuringTheDecodingIsNotStored) {
    const auto file = CopyFixture(ShortWav(2.0), "swap.wav");
    const auto other = CopyFixture(quieter(ShortWav(2.0)), "other.wav");
    ASSERT_EQ(fs::file_size(file), fs::file_size(other));
    auto options = BasicOptions();
    options.StoreInThumbDatabase = true;
    ravlo::detail::SampleRequest request;
    request.extract = [&](const std::string& name, TSampleCache& cache) {
        ravlo::ExtractionResult result = ravlo::ExtractionResult::noSamples;
        ExtractSamples(name, cache, result);
        fs::rename(other, file);
        return result;
    };
    TSampleCache cache;
    const auto report = obtain(file, options, cache, request);
    EXPECT_EQ(report.origin, SampleOrigin::extraction);
    EXPECT_FALSE(report.databaseWritten);
    EXPECT_FALSE(entryOf(file).found);
}

TEST(DatabaseTrust, AFileRewrittenDuringTheDecodingIsNotStored) {
    const auto file = CopyFixture(ShortWav(2.0), "rewritten.wav");
    auto options = BasicOptions();
    options.StoreInThumbDatabase = true;
    ravlo::detail::SampleRequest request;
    request.extract = [&](const std::string& name, TSampleCache& cache) {
        ravlo::ExtractionResult result = ravlo::ExtractionResult::noSamples;
        ExtractSamples(name, cache, result);
        setModified(file, modifiedOf(file) + 1'000'000'000);
        return result;
    };
    TSampleCache cache;
    EXPECT_FALSE(obtain(file, options, cache, request).databaseWritten);
    EXPECT_FALSE(entryOf(file).found);
}

// A thread keeps its folder's database loaded between renders; what another
// writer saved meanwhile is read again, on both paths.
TEST(DatabaseTrust, AKeptDatabaseIsReadAgainOnceAnotherWriterSavedIt) {
    const auto first = CopyFixture(ShortWav(1.0), "first.wav");
    const auto second = CopyFixture(ShortWav(2.0), "second.wav");
    const auto third = CopyFixture(ShortWav(3.0), "third.wav");
    auto options = BasicOptions();
    options.UseThumbDatabase = true;
    options.StoreInThumbDatabase = true;
    TSampleCache cache;
    ASSERT_TRUE(obtain(first, options, cache).databaseWritten);
    // Another program adds an entry for the second file.
    const TSampleCache other = someSamplesOf(300);
    ASSERT_TRUE(addUntimedEntry(second, other));
    EXPECT_EQ(obtain(second, options, cache).origin, SampleOrigin::thumbDatabase);
    EXPECT_EQ(cache, other);
    // A store after it keeps that entry and the first.
    ASSERT_TRUE(obtain(third, options, cache).databaseWritten);
    EXPECT_EQ(entryOf(second).samples, other);
    EXPECT_TRUE(entryOf(first).found);
    EXPECT_TRUE(entryOf(third).found);
}

// A thread that defers its saves may hold entries back; whatever moment
// its saves fall on, the flush leaves every entry in the file, those another
// writer saved meanwhile among them.
TEST(DatabaseTrust, DeferredEntriesAllReachTheFileWithTheFlush) {
    struct Deferring {
        Deferring() { ravlo::DeferThumbDatabaseSaves(true); }
        ~Deferring() {
            ravlo::FlushThumbDatabase();
            ravlo::DeferThumbDatabaseSaves(false);
        }
    } deferring;
    std::vector<fs::path> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(CopyFixture(ShortWav(1.0 + 0.5 * i), "take" + std::to_string(i) + ".wav"));
    }
    auto options = BasicOptions();
    options.StoreInThumbDatabase = true;
    TSampleCache cache;
    ASSERT_TRUE(obtain(files[0], options, cache).databaseWritten);
    ASSERT_TRUE(obtain(files[1], options, cache).databaseWritten);
    const fs::path other = CopyFixture(ShortWav(0.5), "other.wav");
    const TSampleCache otherSamples = someSamplesOf(100);
    ASSERT_TRUE(addUntimedEntry(other, otherSamples));
    ASSERT_TRUE(obtain(files[2], options, cache).databaseWritten);
    ASSERT_TRUE(obtain(files[3], options, cache).databaseWritten);
    const ravlo::DatabaseFlushReport flushed = ravlo::FlushThumbDatabase();
    EXPECT_EQ(flushed.notStored, 0u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_EQ(entryOf(file).samples, decode(file));
    }
    EXPECT_EQ(entryOf(other).samples, otherSamples);
}

// A catalogue of more lines than the loader reads, deflated as another tool
// may store it: a few kilobytes on disk.
void writeOversizedDatabase(const fs::path& database, std::size_t lines) {
    std::string text;
    text.reserve(lines * 3);
    for (std::size_t i = 0; i < lines; ++i) {
        text += "0\r\n";
    }
    Tid3v2tag tag;
    const auto k = tag.FrameIndex.AddFrame("CATA");
    TMemoryStream stream;
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    tag.SetFrameData(k, stream, 0, false);
    ASSERT_EQ(tag.FrameIndex.CompressFrame(k, 3), 0);
    tag.FrameIndex.SetFrameFlags(
        k, 2, static_cast<std::uint8_t>(tag.FrameIndex.GetFrameFlags(k, 2) | ffCompression));
    const auto data = tag.FrameIndex.AddFrame("SESC");
    TMemoryStream one;
    one.WriteBuffer("x", 1);
    tag.SetFrameData(data, one, 0, false);
    std::ofstream(database, std::ios::trunc).close();
    ASSERT_EQ(tag.SaveToFile(database.string(), 3, 0, 0), 0);
}

TEST(DatabaseTrust, ADatabaseTooLargeToLoadIsNeverRebuiltOver) {
    const auto file = CopyFixture(ShortWav(1.0), "new.wav");
    const auto database = databaseIn(file.parent_path());
    writeOversizedDatabase(database, TThumbDatabase().MaxCatalogLines + 4);
    const auto before = FileBytes(database);
    auto options = BasicOptions();
    options.UseThumbDatabase = true;
    options.StoreInThumbDatabase = true;
    TSampleCache cache;
    const auto report = obtain(file, options, cache);
    EXPECT_EQ(report.origin, SampleOrigin::extraction);
    EXPECT_FALSE(report.databaseWritten);
    EXPECT_EQ(FileBytes(database), before);
}

} // namespace
