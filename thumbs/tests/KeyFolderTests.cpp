// SPDX-License-Identifier: MIT
//
// A database that serves files of several folders (KeyFolder set): a file
// is never answered by the entry of another folder's file of the same name
// and size, while the file format stays what every reader knows.

#include "DatabaseFixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace ravlo::test;
namespace fs = std::filesystem;

class KeyFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_.path() / "lib/Artist A/Album");
        fs::create_directories(dir_.path() / "lib/Artist B/Album");
        a_ = dir_.write("lib/Artist A/Album/01.mp3", 500);
        b_ = dir_.write("lib/Artist B/Album/01.mp3", 500);
        db_.KeyFolder = dir_.file("lib");
        db_.LoadFromFile(dir_.file("lib/central.db"));
    }

    ScratchDir dir_;
    std::string a_, b_;
    TThumbDatabase db_;
};

TEST_F(KeyFolderTest, EqualNamesAndSizesOfTwoFoldersKeepTwoEntries) {
    ASSERT_TRUE(addEntry(db_, a_, patternBytes(300, 1)));
    EXPECT_EQ(db_.FindEntry(b_), 0);
    EXPECT_FALSE(readEntry(db_, b_).found);
    // Adding B is a new entry, not an update of A's.
    ASSERT_TRUE(addEntry(db_, b_, patternBytes(300, 2)));
    EXPECT_EQ(db_.EntryCount, 2);
    EXPECT_EQ(readEntry(db_, a_).data, patternBytes(300, 1));
    EXPECT_EQ(readEntry(db_, b_).data, patternBytes(300, 2));
    // Names relative to the database's folder, so the lines mean the same
    // from any working folder and after the library moves with its database.
    ASSERT_EQ(db_.Catalog.size(), 8u);
    EXPECT_EQ(db_.Catalog[0], "Artist A/Album/01.mp3");
    EXPECT_EQ(db_.Catalog[4], "Artist B/Album/01.mp3");

    // Saved and read again: the same entries, and a reader that matches by
    // name alone still sees a name part in every line.
    ASSERT_TRUE(db_.SaveToFile(dir_.file("lib/central.db")));
    TThumbDatabase again;
    again.KeyFolder = dir_.file("lib");
    again.LoadFromFile(dir_.file("lib/central.db"));
    EXPECT_EQ(readEntry(again, b_).data, patternBytes(300, 2));
    TThumbDatabase byName;
    byName.LoadFromFile(dir_.file("lib/central.db"));
    EXPECT_EQ(byName.FindEntry(a_), 1);
}

TEST_F(KeyFolderTest, ANameIsFoundOnlyInItsOwnFolderHoweverItIsWritten) {
    ASSERT_TRUE(addEntry(db_, a_, patternBytes(300, 1)));
    fs::create_directory_symlink("Artist A", dir_.path() / "lib/Same");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_.file("lib/Artist B"));
    struct Row {
        std::string name;
        bool found;
    };
    const Row rows[] = {
        {a_, true},
        {"../Artist A/Album/01.mp3", true},
        {"../Artist A/Album/../Album/01.mp3", true},
        {"../Same/Album/01.mp3", true}, // links resolved
        {"Album/01.mp3", false},        // B's file
        {b_, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(db_.FindEntry(row.name) != 0, row.found) << row.name;
    fs::current_path(cwd);
}

TEST_F(KeyFolderTest, AnEntryWrittenUnderTheAbsolutePathIsStillFound) {
    // As a database named by the caller was written before entries were
    // kept apart by folder: the audio file's full path.
    TThumbDatabase plain;
    plain.LoadFromFile(dir_.file("lib/central.db"));
    ASSERT_TRUE(addEntry(plain, fs::weakly_canonical(a_).string(), patternBytes(300, 1)));
    ASSERT_TRUE(plain.SaveToFile(dir_.file("lib/central.db")));

    db_.LoadFromFile(dir_.file("lib/central.db"));
    EXPECT_EQ(readEntry(db_, a_).data, patternBytes(300, 1));
    EXPECT_FALSE(readEntry(db_, b_).found);
}

} // namespace
