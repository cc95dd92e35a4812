// SPDX-License-Identifier: MIT
//
// Who may save a database: a user who may not write the file must not get
// to replace it through a folder they may write, and a replacement keeps the
// owner, group and mode of the file it replaces, or the file is written in
// place.

#include "DatabaseFixture.h"
#include "testsupport/Unprivileged.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace ravlo::test;
namespace fs = std::filesystem;

std::size_t strayFiles(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().ends_with(".tmp"))
            ++n;
    return n;
}

class DatabasePermissions : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = unprivilegedSkipReason(); !why.empty())
            GTEST_SKIP() << why;
        dbPath = dir.file("Thumbs Quillet Dialogs.db");
        first = dir.write("first.mp3", 1000);
        second = dir.write("second.mp3", 2000);
        TThumbDatabase db;
        db.LoadFromFile(dbPath);
        ASSERT_TRUE(addEntry(db, first, patternBytes(3000, 1)));
        ASSERT_TRUE(db.SaveToFile(dbPath));
    }
    // Loads the database, adds the second file's entry and saves; 1 when
    // the save succeeded.
    int addSecond() const {
        TThumbDatabase db;
        db.LoadFromFile(dbPath);
        return addEntry(db, second, patternBytes(4000, 2)) && db.SaveToFile(dbPath) ? 1 : 0;
    }
    std::int64_t entries() const {
        TThumbDatabase db;
        db.LoadFromFile(dbPath);
        return db.EntryCount;
    }

    // In the system's temporary folder: a scratch folder under the build tree
    // may sit in a checkout "nobody" cannot enter.
    ScratchDir dir{ScratchPlace::systemTemp, "thumbs-permissions"};
    std::string dbPath;
    std::string first;
    std::string second;
};

TEST_F(DatabasePermissions, UserWhoMayNotWriteTheDatabaseCannotReplaceIt) {
    // A world-writable folder, and root's database that only root may write.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(dbPath.c_str(), 0644), 0);
    // Else the save would fail for want of the folder, not of the right.
    ASSERT_TRUE(nobodyCanReach(dir.path())) << dir.path();
    const FileState before = stateOf(dbPath);
    EXPECT_EQ(runAsNobody([&] { return addSecond(); }), 0) << "the save must be refused";
    const FileState after = stateOf(dbPath);
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after.owner, 0u);
    EXPECT_EQ(after.mode, 0644u);
    EXPECT_EQ(strayFiles(dir.path()), 0u);
}

TEST_F(DatabasePermissions, ReplacementKeepsOwnerGroupAndModeOrWritesInPlace) {
    struct Case {
        const char* name;
        bool saveAsNobody;
        mode_t folderMode;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool replaced; // else written in place
    };
    const Case cases[] = {
        {"root saves nobody's database", false, 0755, nobodyUid(), nobodyGid(), 0640, true},
        // Nobody may write it but could not make root the owner of a new
        // file: written in place, root's it stays.
        {"nobody saves root's writable database", true, 0777, 0, 0, 0666, false},
        // Nobody's own database in a folder that takes no new file.
        {"nobody saves in a closed folder", true, 0755, nobodyUid(), nobodyGid(), 0644, false},
    };
    const Bytes original = readFile(dbPath);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out(dbPath, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(original.data()),
                      static_cast<std::streamsize>(original.size()));
        }
        ASSERT_EQ(::chmod(dir.path().c_str(), c.folderMode), 0);
        ASSERT_TRUE(nobodyCanReach(dir.path())) << dir.path();
        ASSERT_EQ(::chown(dbPath.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(dbPath.c_str(), c.mode), 0);
        const FileState before = stateOf(dbPath);
        EXPECT_EQ(c.saveAsNobody ? runAsNobody([&] { return addSecond(); }) : addSecond(), 1);
        const FileState after = stateOf(dbPath);
        EXPECT_EQ(after.inode != before.inode, c.replaced);
        EXPECT_EQ(after.owner, c.owner);
        EXPECT_EQ(after.group, c.group);
        EXPECT_EQ(after.mode, c.mode);
        EXPECT_EQ(entries(), 2);
        EXPECT_EQ(strayFiles(dir.path()), 0u);
    }
}

} // namespace
