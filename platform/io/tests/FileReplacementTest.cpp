// SPDX-License-Identifier: MIT
//
// The crash-safe replacement of a whole file. The cases that need another
// user (a folder that takes no new file, an owner that cannot be kept, a
// target the caller may not write) run in the tag and database tests.

#include "platform/io/FileReplacement.h"

#include "platform/io/Files.h"
#include "platform/io/Streams.h"
#include "platform/io/testing/MutationFaults.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using ravlo::io::ExtractFileName;
using ravlo::io::ExtractFilePath;
using ravlo::io::FileReplacement;

namespace {

// A private folder for each test, removed with its content. Since nothing else writes there,
// entries() can prove that no temporary file was left behind.
class Scratch {
public:
    Scratch() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ravlo-repl-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::size_t entries() const {
        std::size_t n = 0;
        // The iterator also reports names that start with a dot, as those of the temporary files
        // do.
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) {
            ++n;
        }
        return n;
    }

private:
    std::string dir_;
};

void put(const std::string& name, const std::string& text) {
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the next step reads or replaces it.
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
}

std::string get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(FileReplacement& r, const std::string& text) {
    // The handle stays with the replacement: THandleStream does not close it, and commit() still
    // needs the temporary file afterwards.
    THandleStream out(r.handle());
    out.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

struct stat statOf(const std::string& name) {
    // Zeroed first, so a name that cannot be examined gives inode 0 instead of stray values.
    struct stat st {};
    ::stat(name.c_str(), &st);
    return st;
}

} // namespace

TEST(FileReplacement, CommitReplacesTheFileKeepingModeAndAttributes) {
    Scratch dir;
    const std::string target = dir.path("song.mp3");
    put(target, "old content");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // Some file systems have no user attributes; the later check of the attribute runs only if
    // setting it worked here.
    const bool xattrs = ::setxattr(target.c_str(), "user.note", "kept", 4, 0) == 0;
    const struct stat before = statOf(target);
    {
        FileReplacement r(target);
        ASSERT_TRUE(r.ready()) << r.reason();
        // The temporary file has to be in the target's folder, since a rename cannot cross file
        // systems.
        EXPECT_EQ(ExtractFilePath(r.temporaryName()), ExtractFilePath(target));
        EXPECT_EQ(ExtractFileName(r.temporaryName()).rfind(".song.mp3.", 0), 0u);
        write(r, "new");
        EXPECT_EQ(get(target), "old content"); // nothing shows before the commit
        r.commit();
    }
    const struct stat after = statOf(target);
    EXPECT_EQ(get(target), "new");
    // A new inode shows that another file took the name, rather than the old one being
    // overwritten. Both exist until the rename, so their numbers cannot coincide.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (xattrs) {
        // The attribute is stored as four bytes without a terminator; the zero-filled buffer
        // supplies it for the string comparison.
        char value[8] = {};
        EXPECT_EQ(::getxattr(target.c_str(), "user.note", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
    EXPECT_EQ(dir.entries(), 1u);
}

TEST(FileReplacement, NewFileGetsTheModeOfAnyNewFile) {
    Scratch dir;
    const std::string target = dir.path("new.db");
    // The mask can be read only by setting it, so the second call puts it straight back. With a
    // mask of 022 the new file must get 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    {
        FileReplacement r(target);
        ASSERT_TRUE(r.ready()) << r.reason();
        write(r, "made");
        r.commit();
    }
    EXPECT_EQ(get(target), "made");
    EXPECT_EQ(statOf(target).st_mode & 07777, 0666u & ~mask);
}

TEST(FileReplacement, NotReadyWhereReplacingWouldLoseSomething) {
    Scratch dir;
    const std::string target = dir.path("linked.mp3");
    put(target, "x");
    // With a second hard link, a rename would give the new content to one name and leave the other
    // on the old file. The replacement therefore reports inPlace and offers no handle.
    ASSERT_EQ(::link(target.c_str(), dir.path("second name").c_str()), 0);
    {
        FileReplacement r(target);
        EXPECT_EQ(r.state(), FileReplacement::State::inPlace);
        EXPECT_NE(r.reason().find("hard link"), std::string::npos) << r.reason();
        EXPECT_LT(r.handle(), 0);
    }
    FileReplacement missingFolder(dir.path("no such folder/file"));
    EXPECT_EQ(missingFolder.state(), FileReplacement::State::inPlace);
    EXPECT_EQ(dir.entries(), 2u); // no temporary file left
}

TEST(FileReplacement, AbandonedOrFailedReplacementLeavesTheTarget) {
    Scratch dir;
    const std::string target = dir.path("song.mp3");
    put(target, "old");
    {
        // Destroyed without a commit, which must remove the temporary file and leave the target
        // alone.
        FileReplacement r(target);
        write(r, "abandoned");
    }
    // The sync, then the rename, fails.
    for (std::int64_t failAt : {1, 2}) {
        FileReplacement r(target);
        ASSERT_TRUE(r.ready());
        write(r, "failed");
        // Armed after the write, so the count starts at the commit: operation 1 is the sync, 2 the
        // rename.
        ravlo::io::testing::FailMutationNumber(failAt);
        EXPECT_THROW(r.commit(), EStreamError) << failAt;
        // Switched off while the replacement still exists, so that its cleanup and the next round
        // run without a fault.
        ravlo::io::testing::FailMutationNumber(0);
    }
    EXPECT_EQ(get(target), "old");
    EXPECT_EQ(dir.entries(), 1u);
}

// The target is someone else's again when the check before the rename, or
// the one right after it, says so: the commit is abandoned and the target
// keeps its name and content.
TEST(FileReplacement, CommitIsAbandonedWhenTheTargetIsNoLongerOurs) {
    const struct {
        const char* name;
        // One answer for each expected call, the first before the rename and the second after it.
        // A false ends the commit, so the second row has just one.
        std::vector<bool> answers; // of the check, in turn
        bool committed;
    } cases[] = {
        {"ours throughout", {true, true}, true},
        {"opened during the flush", {false}, false},
        {"opened as the name changed hands", {true, false}, false},
    };
    for (const auto& c : cases) {
        Scratch dir;
        const std::string target = dir.path("song.mp3");
        put(target, "old content");
        const struct stat before = statOf(target);
        std::size_t asked = 0;
        {
            FileReplacement r(target);
            ASSERT_TRUE(r.ready()) << r.reason();
            write(r, "new");
            // at() throws if the check is asked more often than the row foresees; the comparison
            // with the size below catches one asked too rarely.
            EXPECT_EQ(r.commit([&] { return c.answers.at(asked++); }), c.committed) << c.name;
        }
        EXPECT_EQ(asked, c.answers.size()) << c.name;
        EXPECT_EQ(get(target), c.committed ? "new" : "old content") << c.name;
        // In the last row the new file already had the name when the check said no, so the
        // original inode must be back under it, not merely a copy of the old text.
        EXPECT_EQ(statOf(target).st_ino != before.st_ino, c.committed) << c.name;
        EXPECT_EQ(dir.entries(), 1u) << c.name << ": a temporary or the old file left";
    }
}
