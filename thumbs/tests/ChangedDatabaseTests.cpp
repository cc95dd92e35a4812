// SPDX-License-Identifier: MIT
//
// A database written in place (one that a new file cannot replace without
// loss, here: a second hard link) is not written when it changed since it
// was read: grown, touched, or another file under its name. Nothing changes
// and the save reports failure.

#include "DatabaseFixture.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ravlo::test;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(ChangedDatabase, InPlaceSaveRefusesADatabaseChangedSinceItWasRead) {
    struct Change {
        const char* name;
        void (*apply)(const std::string& db);
    };
    const Change changes[] = {
        {"grown", [](const std::string& db) { writeFile(db, readFile(db) + Bytes(100, 0)); }},
        {"touched",
         [](const std::string& db) {
             struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, db.c_str(), times, 0), 0);
         }},
        {"replaced",
         [](const std::string& db) {
             // A copy, also with a second name, renamed over the database.
             writeFile(db + ".copy", readFile(db));
             ASSERT_EQ(::link((db + ".copy").c_str(), (db + ".copy2").c_str()), 0);
             ASSERT_EQ(std::rename((db + ".copy").c_str(), db.c_str()), 0);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        ScratchDir dir;
        const std::string dbPath = dir.file("Thumbs Quillet Dialogs.db");
        const std::string first = dir.write("first.mp3", 1000);
        const std::string second = dir.write("second.mp3", 2000);
        {
            TThumbDatabase db;
            db.LoadFromFile(dbPath);
            ASSERT_TRUE(addEntry(db, first, patternBytes(3000, 1)));
            ASSERT_TRUE(db.SaveToFile(dbPath));
        }
        ASSERT_EQ(::link(dbPath.c_str(), dir.file("second name.db").c_str()), 0);
        TThumbDatabase db;
        db.LoadFromFile(dbPath);
        ASSERT_TRUE(addEntry(db, second, patternBytes(4000, 2)));
        change.apply(dbPath);
        const Bytes changed = readFile(dbPath);
        EXPECT_FALSE(db.SaveToFile(dbPath));
        EXPECT_EQ(readFile(dbPath), changed);
        // Read again, the save goes through in place.
        TThumbDatabase again;
        again.LoadFromFile(dbPath);
        ASSERT_TRUE(addEntry(again, second, patternBytes(4000, 2)));
        EXPECT_TRUE(again.SaveToFile(dbPath));
        EXPECT_TRUE(readEntry(again, second).found);
    }
}
