// SPDX-License-Identifier: MIT
//
// The catalogue's size limit: no entry is added past it, and a database
// file whose catalogue is past it (grown by another tool) is never written
// over, since its entries are in the file alone.

#include "DatabaseFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace ravlo::test;

constexpr std::size_t kTwoEntries = 8;

TEST(CatalogLimit, NoEntryIsAddedPastTheLimitACataloguedOneIsStillUpdated) {
    ScratchDir dir;
    TThumbDatabase db;
    db.MaxCatalogLines = kTwoEntries;
    ASSERT_TRUE(db.LoadFromFile(dir.file("Thumbs Quillet Dialogs.db")));
    const std::string a = dir.write("a.mp3", 1);
    ASSERT_TRUE(addEntry(db, a, patternBytes(10, 1)));
    ASSERT_TRUE(addEntry(db, dir.write("b.mp3", 1), patternBytes(10, 2)));
    const std::vector<std::string> catalogue = db.Catalog;
    EXPECT_FALSE(addEntry(db, dir.write("c.mp3", 1), patternBytes(10, 3)));
    EXPECT_EQ(db.Catalog, catalogue);
    EXPECT_EQ(db.EntryCount, 2);
    EXPECT_EQ(db.DatabaseTag->FrameIndex.FrameCount, 3u);

    dir.write("a.mp3", 2);
    EXPECT_TRUE(addEntry(db, a, patternBytes(10, 4)));
    EXPECT_EQ(readEntry(db, a).data, patternBytes(10, 4));
    EXPECT_TRUE(db.SaveToFile(dir.file("Thumbs Quillet Dialogs.db")));
}

TEST(CatalogLimit, ADatabaseWhoseCatalogueIsPastTheLimitIsNeverWrittenOver) {
    ScratchDir dir;
    const std::string file = dir.file("Thumbs Quillet Dialogs.db");
    {
        TThumbDatabase db;
        db.LoadFromFile(file);
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
            ASSERT_TRUE(addEntry(db, dir.write(name, 5), patternBytes(20, 1)));
        ASSERT_TRUE(db.SaveToFile(file));
    }
    const Bytes before = readFile(file);

    TThumbDatabase db;
    db.MaxCatalogLines = kTwoEntries;
    ASSERT_TRUE(db.LoadFromFile(file));
    EXPECT_TRUE(db.CatalogRefused());
    EXPECT_EQ(db.EntryCount, 0);
    EXPECT_FALSE(readEntry(db, dir.file("a.mp3")).found);
    EXPECT_FALSE(addEntry(db, dir.write("d.mp3", 5), patternBytes(20, 2)));
    // Even brought back to a layout that takes entries.
    db.Rebuild();
    EXPECT_FALSE(addEntry(db, dir.file("d.mp3"), patternBytes(20, 2)));
    EXPECT_FALSE(db.SaveToFile(file));
    EXPECT_EQ(readFile(file), before);

    // Within the limit the same file reads whole again.
    db.MaxCatalogLines = 3 * 4;
    ASSERT_TRUE(db.LoadFromFile(file));
    EXPECT_FALSE(db.CatalogRefused());
    EXPECT_EQ(db.EntryCount, 3);
}

} // namespace
