// SPDX-License-Identifier: MIT
//
// Saving replaces the database file whole: concurrent writers and a failure
// at any step leave either the old file or a new one, never a mixture.

#include "DatabaseFixture.h"
#include "platform/io/Files.h"
#include "platform/io/testing/MutationFaults.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace ravlo::test;
namespace fs = std::filesystem;

constexpr int kWriters = 2;
constexpr int kSavesPerWriter = 20;

// Stored uncompressed and large enough that a save takes many writes.
std::size_t dataSize(int writer, int i) {
    // Writer 1, entry 7 gets 20000 + 1000 + 1050 = 22050 bytes. As 1000 is no multiple of 150, no
    // two of the 40 entries share a size, and data read from another entry's frame shows up as a
    // mismatch.
    return 20000 + static_cast<std::size_t>(writer * 1000 + i * 150);
}
unsigned dataSeed(int writer, int i) {
    return static_cast<unsigned>(writer * 100 + i);
}

std::vector<std::string> tempFiles(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().ends_with(".tmp"))
            found.push_back(e.path().string());
    return found;
}

// Everything a reader can check about a database file: the catalogue pairs
// with the frames and every entry holds the data its writer added.
bool consistent(const std::string& dbPath, const ScratchDir& dir) {
    TThumbDatabase db;
    db.LoadFromFile(dbPath);
    // Before the first save there is no file, which is a valid state for a reader to meet.
    if (!fs::exists(dbPath))
        return true;
    if (!idSucceeded(db.DatabaseTag->LoadResult))
        return false;
    if (db.Catalog.size() % 4 != 0)
        return false;
    // Frame 1 is the catalogue and entry n is frame n + 1, so 2 entries need exactly 3 frames.
    if (db.DatabaseTag->FrameIndex.FrameCount != static_cast<std::uint32_t>(db.EntryCount + 1))
        return false;
    for (std::int64_t n = 1; n <= db.EntryCount; ++n) {
        // An entry takes four lines with the file name first: entry 3 starts at index 8.
        const std::string name =
            fs::path(db.Catalog[static_cast<std::size_t>((n - 1) * 4)]).filename();
        int writer = 0;
        int i = 0;
        // The name alone tells what the data must be: "w1_7.mp3" gives writer 1 and entry 7, from
        // which size and seed are worked out again. Tests using this check must name their audio
        // files this way.
        if (std::sscanf(name.c_str(), "w%d_%d.mp3", &writer, &i) != 2)
            return false;
        const ReadResult r = readEntry(db, dir.file(name));
        if (!r.found || r.data != patternBytes(dataSize(writer, i), dataSeed(writer, i)))
            return false;
    }
    return true;
}

TEST(ConcurrentSave, WritersNeverLeaveATornFile) {
    ScratchDir dir;
    const std::string dbPath = dir.file("Thumbs Quillet Dialogs.db");
    // All audio files exist before any thread starts and stay unchanged, because an entry is not
    // found once its file's size differs from the catalogued one.
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kSavesPerWriter; ++i)
            dir.write("w" + std::to_string(w) + "_" + std::to_string(i) + ".mp3",
                      100 + static_cast<std::size_t>(i));

    std::atomic<bool> writing{true};
    std::atomic<int> failedSaves{0};
    std::atomic<int> badReads{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // The writer number is captured by value, since the loop changes w while the thread runs.
        // The rest is shared by reference and outlives the threads, which are joined below.
        writers.emplace_back([&, w] {
            for (int i = 0; i < kSavesPerWriter; ++i) {
                // Each save starts from a fresh load, so it builds on whatever file is in place at
                // that moment.
                TThumbDatabase db;
                db.LoadFromFile(dbPath);
                const std::string file =
                    dir.file("w" + std::to_string(w) + "_" + std::to_string(i) + ".mp3");
                if (!addEntry(db, file, patternBytes(dataSize(w, i), dataSeed(w, i)), false) ||
                    !db.SaveToFile(dbPath))
                    ++failedSaves;
            }
        });
    }
    std::thread reader([&] {
        while (writing.load()) {
            if (!consistent(dbPath, dir))
                ++badReads;
            ++reads;
        }
    });
    for (auto& t : writers)
        t.join();
    // Cleared only after both writers have ended, so the reader keeps checking for as long as
    // saves can happen.
    writing = false;
    reader.join();

    EXPECT_EQ(failedSaves.load(), 0);
    EXPECT_EQ(badReads.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_TRUE(consistent(dbPath, dir));
    EXPECT_TRUE(tempFiles(dir.path()).empty());
    // The last save wins; entries another writer added meanwhile may be lost,
    // but the last writer's own entry is there. Each writer saves in turn, so
    // the last rename of all is some writer's last save.
    TThumbDatabase db;
    db.LoadFromFile(dbPath);
    EXPECT_GE(db.EntryCount, 1);
    int lastEntriesFound = 0;
    for (int w = 0; w < kWriters; ++w) {
        const int i = kSavesPerWriter - 1;
        const ReadResult r =
            readEntry(db, dir.file("w" + std::to_string(w) + "_" + std::to_string(i) + ".mp3"));
        if (r.found) {
            EXPECT_EQ(r.data, patternBytes(dataSize(w, i), dataSeed(w, i))) << "writer " << w;
            ++lastEntriesFound;
        }
    }
    EXPECT_GE(lastEntriesFound, 1) << "no writer's last entry is in the final file";
}

// Writers take turns per database file, whatever name they reach it by; a
// database in another folder is a turn of its own.
TEST(UpdateLock, OneTurnPerDatabaseWhateverItsName) {
    ScratchDir dir;
    fs::create_directories(dir.path() / "Album");
    fs::create_directories(dir.path() / "Other");
    fs::create_directory_symlink("Album", dir.path() / "Link");
    const std::string db = dir.file("Album/Thumbs Quillet Dialogs.db");
    // Held to the end of the test, so each row below competes with it. No database file has been
    // created: a turn can be taken before the first save.
    const ravlo::ThumbDatabaseUpdateLock turn(db);
    ASSERT_TRUE(turn.held());
    struct Row {
        std::string otherName;
        bool sameTurn;
    };
    const Row rows[] = {
        {db, true},
        {dir.file("Link/Thumbs Quillet Dialogs.db"), true},
        {dir.file("Album/../Album/Thumbs Quillet Dialogs.db"), true},
        {dir.file("Other/Thumbs Quillet Dialogs.db"), false},
    };
    for (const auto& row : rows) {
        // Without waiting, a taken turn comes back as not held. Waiting would hang here, as this
        // same thread holds the first turn.
        const ravlo::ThumbDatabaseUpdateLock other(row.otherName, ravlo::io::FileLock::Wait::no);
        EXPECT_EQ(other.held(), !row.sameTurn) << row.otherName;
    }
}

// Each round makes one later step of the save fail, until a save needs fewer steps than failAt and
// goes through. If a save took 12 steps, rounds 1 to 12 would have to fail and leave the old
// bytes, and round 13 would succeed.
TEST(InterruptedSave, FailureAtAnyStepKeepsTheOldFile) {
    ScratchDir dir;
    const std::string dbPath = dir.file("Thumbs Quillet Dialogs.db");
    {
        TThumbDatabase db;
        db.LoadFromFile(dbPath);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(addEntry(
                db,
                dir.write("w0_" + std::to_string(i) + ".mp3", 100 + static_cast<std::size_t>(i)),
                patternBytes(dataSize(0, i), dataSeed(0, i))));
        ASSERT_TRUE(db.SaveToFile(dbPath));
    }
    const Bytes before = readFile(dbPath);
    const std::string added = dir.write("w1_0.mp3", 100);

    bool saved = false;
    // The bound of 200 only keeps the loop finite; the assertion behind it makes sure that a save
    // did succeed.
    for (std::int64_t failAt = 1; failAt < 200 && !saved; ++failAt) {
        SCOPED_TRACE(failAt);
        // Loaded anew each round, so no state of a failed save carries over into the next one.
        TThumbDatabase db;
        db.LoadFromFile(dbPath);
        ASSERT_TRUE(addEntry(db, added, patternBytes(dataSize(1, 0), dataSeed(1, 0)), false));
        // Armed after the load and the add, so that the failure falls within the save.
        ravlo::io::testing::FailMutationNumber(failAt);
        saved = db.SaveToFile(dbPath);
        const bool injected = ravlo::io::testing::MutationCount() >= failAt;
        // Switched off before the checks, which must see the folder without injected failures.
        ravlo::io::testing::FailMutationNumber(0);
        if (saved) {
            // A save that reports success although a step failed has swallowed an error.
            EXPECT_FALSE(injected);
        } else {
            EXPECT_EQ(readFile(dbPath), before);
        }
        EXPECT_TRUE(consistent(dbPath, dir));
        EXPECT_TRUE(tempFiles(dir.path()).empty());
        // The old file must still be hidden after a failed save, not just after a good one.
        EXPECT_TRUE(ravlo::io::FileGetAttr(dbPath) & faHidden);
    }
    ASSERT_TRUE(saved);
    EXPECT_NE(readFile(dbPath), before);
    TThumbDatabase db;
    db.LoadFromFile(dbPath);
    // Three old entries and the new one; the failed rounds have added nothing.
    EXPECT_EQ(db.EntryCount, 4);
}

} // namespace
