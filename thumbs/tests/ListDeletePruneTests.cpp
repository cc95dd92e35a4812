// SPDX-License-Identifier: MIT
//
// Listing, deleting and pruning entries: each keeps every other entry's
// lines paired with its data, in memory and after a save and a new load.

#include "DatabaseFixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace ravlo::test;

class ListDeletePrune : public ::testing::Test {
protected:
    void SetUp() override {
        databaseFile = dir.file("Thumbs Quillet Dialogs.db");
        fill(db);
    }

    // A new database of four entries, every other one compressed.
    void fill(TThumbDatabase& d) {
        std::filesystem::remove(databaseFile);
        names.clear();
        ASSERT_TRUE(d.LoadFromFile(databaseFile));
        for (unsigned i = 0; i < 4; ++i) {
            names.push_back(dir.write("song" + std::to_string(i) + ".mp3", 100 + i));
            ASSERT_TRUE(addEntry(d, names[i], patternBytes(300 + i, i), i % 2 == 0, false, "SESC",
                                 i, 10 * i));
        }
    }

    // The names of the entries, in order, and each entry's data as read back.
    void expectEntries(TThumbDatabase& d, const std::vector<unsigned>& which) {
        const std::vector<TThumbEntryInfo> list = d.ListEntries();
        ASSERT_EQ(list.size(), which.size());
        EXPECT_EQ(d.EntryCount, static_cast<std::int64_t>(which.size()));
        EXPECT_TRUE(d.CatalogPairsWithFrames());
        for (std::size_t n = 0; n < which.size(); ++n) {
            const unsigned i = which[n];
            EXPECT_EQ(list[n].FileName, names[i]);
            EXPECT_EQ(list[n].FileSize, 100 + i);
            EXPECT_EQ(list[n].UserValue1, i);
            EXPECT_EQ(list[n].UserValue2, 10 * i);
            EXPECT_EQ(list[n].FrameID, "SESC");
            EXPECT_GT(list[n].DataSize, 0);
            EXPECT_EQ(readEntry(d, names[i]).data, patternBytes(300 + i, i)) << names[i];
        }
    }

    void expectSavedAs(TThumbDatabase& d, const std::vector<unsigned>& which) {
        ASSERT_TRUE(d.SaveToFile(databaseFile));
        TThumbDatabase again;
        ASSERT_TRUE(again.LoadFromFile(databaseFile));
        expectEntries(again, which);
    }

    ScratchDir dir;
    std::string databaseFile;
    TThumbDatabase db;
    std::vector<std::string> names;
};

TEST_F(ListDeletePrune, ListShowsEveryEntryInOrder) {
    expectEntries(db, {0, 1, 2, 3});
    TThumbDatabase empty;
    EXPECT_TRUE(empty.ListEntries().empty());
}

TEST_F(ListDeletePrune, DeleteTakesTheLinesAndTheFrame) {
    const struct {
        const char* name;
        std::vector<unsigned> deleted;
        std::vector<unsigned> left;
    } cases[] = {
        {"first", {0}, {1, 2, 3}},
        {"middle", {2}, {0, 1, 3}},
        {"last", {3}, {0, 1, 2}},
        {"all", {1, 0, 3, 2}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TThumbDatabase d;
        fill(d);
        for (unsigned i : c.deleted)
            EXPECT_TRUE(d.DeleteEntry(names[i]));
        EXPECT_FALSE(d.DeleteEntry(names[c.deleted[0]])) << "deleted twice";
        expectEntries(d, c.left);
        if (!c.left.empty())
            expectSavedAs(d, c.left);
    }
}

TEST_F(ListDeletePrune, DeleteFindsTheNameWhateverItsSize) {
    // The file grew: FindEntry no longer answers, DeleteEntry still removes it.
    dir.write("song1.mp3", 5000);
    EXPECT_EQ(db.FindEntry(names[1]), 0);
    EXPECT_TRUE(db.DeleteEntry(dir.file("song1.mp3")));
    expectEntries(db, {0, 2, 3});
    EXPECT_FALSE(db.DeleteEntry(dir.file("missing.mp3")));
}

TEST_F(ListDeletePrune, PruneDropsEntriesOfGoneOrChangedFiles) {
    ASSERT_EQ(::unlink(names[0].c_str()), 0);
    dir.write("song2.mp3", 7); // another size: the entry can never answer again
    EXPECT_EQ(db.PruneEntries(), 2);
    expectEntries(db, {1, 3});
    EXPECT_EQ(db.PruneEntries(), 0);
    expectSavedAs(db, {1, 3});
}

TEST_F(ListDeletePrune, PruneLooksInTheDatabasesFolderByNamePart) {
    // The folder moved with its database: the lines' old paths are gone,
    // the files are there under their names.
    const std::string moved = dir.file("moved");
    std::filesystem::create_directory(moved);
    ASSERT_TRUE(db.SaveToFile(databaseFile));
    for (const auto& name : names)
        std::filesystem::rename(name,
                                moved + "/" + std::filesystem::path(name).filename().string());
    TThumbDatabase there;
    ASSERT_TRUE(there.LoadFromFile(databaseFile));
    std::filesystem::rename(databaseFile, moved + "/Thumbs Quillet Dialogs.db");
    there.DatabaseFileName = moved + "/Thumbs Quillet Dialogs.db";
    EXPECT_EQ(there.PruneEntries(), 0);
    EXPECT_EQ(there.EntryCount, 4);
}

TEST_F(ListDeletePrune, RefusedOnAForeignLayout) {
    TThumbDatabase foreign;
    fillDatabaseTag(*foreign.DatabaseTag, "a.mp3\r\n1\r\n0\r\n0\r\n", {}); // a line, no frame
    foreign.Catalog = {"a.mp3", "1", "0", "0"};
    foreign.DatabaseFileName = databaseFile;
    EXPECT_FALSE(foreign.DeleteEntry("a.mp3"));
    EXPECT_EQ(foreign.PruneEntries(), -1);
    EXPECT_EQ(foreign.Catalog.size(), 4u);
    ASSERT_EQ(foreign.ListEntries().size(), 1u);
    EXPECT_EQ(foreign.ListEntries()[0].DataSize, -1);
    TThumbDatabase unnamed;
    EXPECT_EQ(unnamed.PruneEntries(), -1);
}

} // namespace
