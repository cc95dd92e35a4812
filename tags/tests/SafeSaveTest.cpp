// SPDX-License-Identifier: MIT
//
// Crash safety: a failure at any write, or a kill at any moment, leaves the
// old file or the new one, byte for byte.

#include "TestUtil.h"
#include "platform/io/Files.h"
#include "platform/io/testing/MutationFaults.h"
#include "tags/id3v2.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace ravlo::test;
namespace testing_io = ravlo::io::testing;

namespace {

// Loads the file, changes the title to `title` and saves with `safe`.
std::uint16_t retitle(const std::string& name, const Bytes& title, bool safe) {
    // Frame 1 is taken to be the title, so callers must pass a file whose first frame is TIT2. A
    // failed load gives 0xFFFF, which none of the callers accepts.
    Tid3v2tag tag;
    if (!idSucceeded(tag.LoadFromFile(name, 0))) {
        return 0xFFFF;
    }
    tag.SafeSave = safe;
    // With mode 0 and no padding the tag gets exactly the size its frames need. A title of another
    // length then forces the audio to a new place, and one of the same length leaves it where it
    // is.
    tag.PaddingMode = 0;
    tag.PaddingSize = 0;
    setHeld(tag, 1, title);
    // 255 keeps the version the tag was loaded with.
    return tag.SaveToFile(name, 255, 255, -1);
}

struct InjectCase {
    const char* name;
    Bytes title;
};

} // namespace

// An undisturbed save first yields the new file and the number of changes it makes to disk. The
// save is then repeated once for each of those changes, with that one failing.
TEST(SafeSave, FailureAtEveryWriteLeavesOldOrNewFile) {
    const Bytes audio = noise(100000, 21);
    const Bytes oldFile = tag(3, 0, frameV3("TIT2", noise(3000, 22))) + audio;
    const InjectCase cases[] = {{"growing", noise(60000, 23)}, {"shrinking", text("short")}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string name = dir.path("song.mp3");
        writeFile(name, oldFile);
        // 0 lets every change through. The count must also start afresh here: carried over from an
        // earlier case, it would send the loop past the last change, where the save succeeds and
        // the result check fails.
        testing_io::FailMutationNumber(0);
        ASSERT_EQ(retitle(name, c.title, true), 0x0000) << c.name;
        const std::int64_t mutations = testing_io::MutationCount();
        const Bytes newFile = readFile(name);
        // If both files were equal, the "old or new" check below could not fail.
        ASSERT_NE(newFile, oldFile);
        ASSERT_GT(mutations, 3) << c.name;
        for (std::int64_t n = 1; n <= mutations; ++n) {
            // The old file is restored before the failure is armed, so the restoring write is
            // neither counted nor made to fail.
            writeFile(name, oldFile);
            testing_io::FailMutationNumber(n);
            const std::uint16_t result = retitle(name, c.title, true);
            testing_io::FailMutationNumber(0);
            EXPECT_TRUE(result == idrWriteError || result == idrInOutError)
                << c.name << " failure at " << n << " gave " << result;
            const Bytes now = readFile(name);
            EXPECT_TRUE(now == oldFile || now == newFile) << c.name << " failure at " << n;
            // The failed save must also remove its temporary file, leaving only the song in the
            // folder.
            EXPECT_EQ(entriesIn(dir.path("")), 1u) << c.name << ": temporary file left at " << n;
        }
    }
}

// There are two ways to be written in place: SafeSave off with a title grown to 40000 bytes, and
// SafeSave on with a title of the same length.
TEST(SafeSave, InPlaceFailuresAreReportedWithTheirCode) {
    // Without SafeSave the data moves in place: a failure is reported, and
    // a tag that fits is rewritten in place even with SafeSave on.
    const Bytes audio = noise(50000, 31);
    TempDir dir;
    const std::string name = dir.path("song.mp3");
    for (const bool safe : {false, true}) {
        writeFile(name, tag(3, 0, frameV3("TIT2", text("abcdef"))) + audio);
        struct stat before {};
        ::stat(name.c_str(), &before);
        testing_io::FailMutationNumber(1);
        // "ABCDEF" is as long as the "abcdef" it replaces, so the tag keeps its size and no audio
        // has to move.
        const std::uint16_t result = retitle(name, safe ? text("ABCDEF") : noise(40000), safe);
        testing_io::FailMutationNumber(0);
        EXPECT_EQ(result, idrWriteError);
        struct stat after {};
        ::stat(name.c_str(), &after);
        // An unchanged inode shows the file was opened and written, not replaced by a new one
        // under the same name.
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

TEST(SafeSave, KillAtAnyMomentLeavesOldOrNewFile) {
    // 3 MiB of audio make the copy long enough for some of the delays below to end it halfway.
    const Bytes audio = noise(3 << 20, 41);
    const Bytes oldFile = tag(4, 0, frameV4("TIT2", text("old"))) + audio;
    TempDir dir;
    const std::string name = dir.path("song.mp3");
    writeFile(name, oldFile);
    const Bytes title = noise(20000, 42);
    ASSERT_EQ(retitle(name, title, true), 0x0000);
    const Bytes newFile = readFile(name);
    // The delays spread the kill over the whole save, from before the child has done anything to
    // possibly after it has finished. Either outcome is valid, so the test does not depend on the
    // machine's speed.
    for (int delayUs : {0, 200, 1000, 3000, 8000, 20000}) {
        writeFile(name, oldFile);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must leave through _exit. Returning normally would send it on into the rest of
        // the test as a second copy of the process.
        if (child == 0) {
            retitle(name, title, true);
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(delayUs));
        ::kill(child, SIGKILL);
        // Waiting for the child makes certain it has stopped writing before the file is read.
        // Until then even a finished child keeps its process number, so the signal cannot hit
        // another process.
        int status = 0;
        ::waitpid(child, &status, 0);
        // The folder is not counted here, because a process killed by SIGKILL gets no chance to
        // remove its temporary file.
        const Bytes now = readFile(name);
        EXPECT_TRUE(now == oldFile || now == newFile) << "killed after " << delayUs << " us";
    }
}

TEST(SafeSave, ReplacementKeepsPermissionsAndExtendedAttributes) {
    TempDir dir;
    const std::string name = dir.path("song.mp3");
    writeFile(name, tag(3, 0, frameV3("TIT2", text("a"))) + noise(30000));
    ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
    // Some file systems take no user attributes, so the attribute is checked later only if it
    // could be set. The length 4 leaves out the terminator.
    const bool xattrs = ::setxattr(name.c_str(), "user.comment", "kept", 4, 0) == 0;
    struct stat before {};
    ::stat(name.c_str(), &before);
    ASSERT_EQ(retitle(name, noise(10000), true), 0x0000);
    struct stat after {};
    ::stat(name.c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino); // replaced, not rewritten
    // The mask cuts off the file type bits and keeps the permissions along with the set-id and
    // sticky bits.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    if (xattrs) {
        // The zeroed buffer supplies the terminator that the four stored bytes lack, which the
        // string comparison needs.
        char value[16] = {};
        EXPECT_EQ(::getxattr(name.c_str(), "user.comment", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
}

TEST(SafeSave, ThroughASymbolicLinkReplacesTheTarget) {
    TempDir dir;
    const std::string target = dir.path("real.mp3");
    const std::string link = dir.path("link.mp3");
    const Bytes audio = noise(20000);
    writeFile(target, tag(3, 0, frameV3("TIT2", text("a"))) + audio);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(retitle(link, noise(9000), true), 0x0000);
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and report a regular file either
    // way. Replacing the link instead of its target would fail here.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const Bytes file = readFile(target);
    EXPECT_EQ(Bytes(file.end() - static_cast<std::ptrdiff_t>(audio.size()), file.end()), audio);
}

// Safe saving is never worse than saving in place: where a replacement would
// fail or lose something, the data moves in place instead.

namespace {

// The file as a growing retitle leaves it: the new title, the audio behind.
void expectRetitled(const std::string& name, const Bytes& title, const Bytes& audio) {
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(name, 0), 0x0000);
    EXPECT_EQ(held(tag, 1), title);
    const Bytes file = readFile(name);
    // The sizes are unsigned, so a file shorter than the audio would wrap the subtraction below to
    // a huge offset.
    ASSERT_GE(file.size(), audio.size());
    EXPECT_EQ(slice(file, file.size() - audio.size(), audio.size()), audio);
}

} // namespace

// Without a replacement and without room for the journal of a move, a tag
// that fits its old place is still rewritten there, and one that would move
// the data is refused.
TEST(SafeSave, FolderThatTakesNoNewFileTakesOnlyATagThatFits) {
    if (const std::string why = unprivilegedSkipReason(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // The folder belongs to root and takes no file from "nobody"; the file
    // in it is nobody's own and writable.
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path("").c_str(), 0755), 0);
    ASSERT_TRUE(nobodyCanReach(dir.path(""))) << dir.path("");
    const std::string name = dir.path("song.mp3");
    const Bytes audio = noise(30000, 51);
    const struct {
        const char* name;
        Bytes title;
        int result; // high byte
    } cases[] = {
        {"tag that fits", text("new"), 0},
        {"tag that moves the data", noise(9000, 52), idrNoSafeMove >> 8},
    };
    for (const auto& c : cases) {
        writeFile(name, tag(3, 0, frameV3("TIT2", text("old"))) + audio);
        ASSERT_EQ(::chown(name.c_str(), nobodyUid(), nobodyGid()), 0);
        const FileState before = stateOf(name);
        const int result = runAsNobody([&] { return retitle(name, c.title, true) >> 8; });
        EXPECT_EQ(result, c.result) << c.name << ": high byte of the save's result";
        const FileState after = stateOf(name);
        EXPECT_EQ(after.inode, before.inode) << c.name;
        EXPECT_EQ(after.owner, nobodyUid()) << c.name;
        if (c.result == 0) {
            expectRetitled(name, c.title, audio);
        } else {
            EXPECT_EQ(after.bytes, before.bytes) << c.name;
        }
        EXPECT_EQ(entriesIn(dir.path("")), 1u) << c.name;
    }
}

// Renaming a new file over one name would leave the other name on the old contents and split the
// pair. The save has to write into the shared inode so that both links survive.
TEST(SafeSave, FileWithTwoHardLinksIsWrittenInPlace) {
    TempDir dir;
    const std::string name = dir.path("song.mp3");
    const std::string second = dir.path("same song.mp3");
    const Bytes audio = noise(30000, 53);
    writeFile(name, tag(4, 0, frameV4("TIT2", text("old"))) + audio);
    ASSERT_EQ(::link(name.c_str(), second.c_str()), 0);
    const FileState before = stateOf(name);
    const Bytes title = noise(9000, 54);
    ASSERT_EQ(retitle(name, title, true), 0x0000);
    const FileState after = stateOf(name);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after.links, 2u);
    EXPECT_EQ(readFile(second), after.bytes); // both names show the new file
    expectRetitled(name, title, audio);
}

TEST(SafeSave, ReplacementKeepsTheOwnerOrWritesInPlace) {
    if (const std::string why = unprivilegedSkipReason(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // Owner, group and mode must come out as they went in for both cases; what differs is whether
    // a new inode is allowed on the way.
    struct Case {
        const char* name;
        bool saveAsNobody;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool replaced; // else written in place
    };
    const Case cases[] = {
        // Root may give the new file the old one's owner: it replaces.
        {"root saves nobody's file", false, nobodyUid(), nobodyGid(), 0640, true},
        // Nobody may write root's file but could not give a new one root as
        // its owner: the data moves in place and the file stays root's.
        {"nobody saves root's writable file", true, 0, 0, 0666, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The open folder rules out a failed creation as the reason for writing in place, so only
        // ownership can decide the second case.
        ASSERT_EQ(::chmod(dir.path("").c_str(), 0777), 0); // anyone may add files
        ASSERT_TRUE(nobodyCanReach(dir.path(""))) << dir.path("");
        const std::string name = dir.path("song.mp3");
        const Bytes audio = noise(30000, 55);
        writeFile(name, tag(3, 0, frameV3("TIT2", text("old"))) + audio);
        ASSERT_EQ(::chown(name.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(name.c_str(), c.mode), 0);
        const FileState before = stateOf(name);
        const Bytes title = noise(9000, 56);
        const auto save = [&] { return retitle(name, title, true) >> 8; };
        EXPECT_EQ(c.saveAsNobody ? runAsNobody(save) : save(), 0);
        const FileState after = stateOf(name);
        // The inode must change exactly when a replacement is expected, so one comparison covers
        // both cases.
        EXPECT_EQ(after.inode != before.inode, c.replaced);
        EXPECT_EQ(after.owner, c.owner);
        EXPECT_EQ(after.group, c.group);
        EXPECT_EQ(after.mode, c.mode);
        expectRetitled(name, title, audio);
        EXPECT_EQ(entriesIn(dir.path("")), 1u);
    }
}
