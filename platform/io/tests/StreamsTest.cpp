// SPDX-License-Identifier: MIT
//
// The stream classes, file helpers, attributes and fault injection.

#include "platform/io/Streams.h"

#include "platform/io/Files.h"
#include "platform/io/testing/MutationFaults.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/Unprivileged.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using ravlo::test::ScratchDir;

// Reads from the start of the buffer whatever the position, and by explicit size, so zero bytes
// inside are kept.
std::string contents(TMemoryStream& s) {
    return std::string(reinterpret_cast<const char*>(s.GetMemory()),
                       static_cast<std::size_t>(s.GetSize()));
}

} // namespace

TEST(MemoryStream, ReadWriteSeekAndSize) {
    TMemoryStream s;
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.GetPosition(), 5);
    EXPECT_EQ(s.Seek(-2, soEnd), 3);
    // Starts at position 3, so two of the seven bytes overwrite "lo" and the other five extend the
    // stream to ten.
    s.WriteBuffer("LOWORLD", 7);
    EXPECT_EQ(contents(s), "helLOWORLD");
    s.SetPosition(0);
    char buf[4] = {};
    EXPECT_EQ(s.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "hel");
    // Cuts the stream to "helL". Position 3 is still inside and stays, which leaves one byte to
    // read.
    s.SetSize(4);
    EXPECT_EQ(s.GetPosition(), 3);
    EXPECT_EQ(s.Read(buf, 4), 1);
    // Read returns a short count at the end, while ReadBuffer throws unless it gets all it asked
    // for.
    EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
    EXPECT_THROW(s.Seek(-1, soBeginning), EStreamError);
    s.SetPosition(10); // past the end: a write fills the gap with zeros
    s.WriteBuffer("!", 1);
    EXPECT_EQ(s.GetSize(), 11);
    // Index 5 held the W of "helLOWORLD" before the cut to four bytes; the gap must show zero, not
    // that old byte.
    EXPECT_EQ(s.GetMemory()[5], 0);
    s.Clear();
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.GetPosition(), 0);
}

TEST(MemoryStream, CopyFromAndStreamingToFiles) {
    ScratchDir dir;
    TMemoryStream source;
    std::string big(200000, 'x');
    // A different last byte makes a copy that drops or repeats the tail visible.
    big[199999] = 'y';
    source.WriteBuffer(big.data(), static_cast<std::int64_t>(big.size()));
    TMemoryStream copy;
    // The source stands at its end after the write, so a count of 0 has to rewind it first.
    EXPECT_EQ(copy.CopyFrom(source, 0), 200000); // 0: all of it, from the start
    EXPECT_EQ(contents(copy), big);
    source.SetPosition(199998);
    TMemoryStream tail;
    EXPECT_EQ(tail.CopyFrom(source, 2), 2);
    EXPECT_EQ(contents(tail), "xy");
    // The previous copy used up the last two bytes. A positive count goes on from the current
    // position and throws when the source runs out.
    EXPECT_THROW(tail.CopyFrom(source, 1), EReadError);

    // The source is at its end here, yet the whole stream must reach the file.
    source.SaveToFile(dir.file("big"));
    TMemoryStream loaded;
    loaded.LoadFromFile(dir.file("big"));
    EXPECT_EQ(contents(loaded), big);
    EXPECT_THROW(loaded.LoadFromFile(dir.file("missing")), EFOpenError);
}

TEST(FileStream, OpenModesSizesAndErrors) {
    ScratchDir dir;
    const std::string name = dir.file("f");
    EXPECT_THROW(TFileStream(name, fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(dir.file(""), fmOpenRead), EFOpenError); // a folder
    {
        TFileStream f(name, fmCreate);
        f.WriteBuffer("0123456789", 10);
        EXPECT_EQ(f.GetSize(), 10);
        // The write left the position at 10, past the new end, and the cut brings it back to 4.
        f.SetSize(4);
        EXPECT_EQ(f.GetSize(), 4);
        EXPECT_EQ(f.GetPosition(), 4);
        EXPECT_EQ(f.GetFileName(), name);
    }
    TFileStream r(name, fmOpenRead | fmShareDenyNone);
    char buf[8] = {};
    EXPECT_EQ(r.Read(buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_THROW(r.WriteBuffer("x", 1), EWriteError); // opened for reading
    EXPECT_EQ(ravlo::io::FileSizeOf(name), 4);
    EXPECT_EQ(ravlo::io::FileSizeOf(dir.file("missing")), -1);
    EXPECT_EQ(ravlo::io::FileSizeOf(dir.path().string()), -1); // a folder is no file
    EXPECT_EQ(ravlo::io::FileSizeOf(""), -1);
    // Passed on as a C string, this name would end at the zero byte and match the existing file of
    // 4 bytes. It must count as a name of no file.
    EXPECT_EQ(ravlo::io::FileSizeOf(name + std::string(1, '\0') + "x"), -1);
}

// Only a regular file has a size; every other name answers -1.
TEST(FileSizeOf, AnswersForRegularFilesOnly) {
    ScratchDir dir;
    const std::string empty = dir.file("empty");
    TFileStream(empty, fmCreate).WriteBuffer("", 0);
    const std::string link = dir.file("link");
    // The link is followed, so it answers with the size of its target: 0, which is distinct from
    // the -1 for names without a size.
    ASSERT_EQ(::symlink(empty.c_str(), link.c_str()), 0);
    struct Case {
        const char* what;
        std::string name;
        std::int64_t size;
    };
    const Case cases[] = {
        {"empty file", empty, 0},
        {"link to it", link, 0},
        {"folder", dir.path().string(), -1},
        {"device", "/dev/null", -1},
        {"empty name", "", -1},
        {"zero byte inside", empty + std::string(1, '\0') + "x", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ravlo::io::FileSizeOf(c.name), c.size);
    }
}

TEST(HandleStream, IsNeitherFileNorMemoryAndCannotSeekPipes) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        THandleStream out(fds[1]);
        THandleStream in(fds[0]);
        // Three bytes fit in the pipe's buffer, so one thread can write and then read without
        // blocking.
        out.WriteBuffer("abc", 3);
        char buf[3];
        in.ReadBuffer(buf, 3);
        EXPECT_EQ(std::string(buf, 3), "abc");
        EXPECT_THROW(in.Seek(0, soBeginning), EInOutError);
        TStream* base = &in;
        EXPECT_EQ(dynamic_cast<TFileStream*>(base), nullptr);
        EXPECT_EQ(dynamic_cast<TMemoryStream*>(base), nullptr);
    }
    // The handles stay open: the stream does not own them.
    EXPECT_EQ(::close(fds[0]), 0);
    // close() succeeds only on a descriptor that is still open, so a stream that had closed its
    // handle would show up here.
    EXPECT_EQ(::close(fds[1]), 0);
}

TEST(StringStream, HoldsText) {
    TStringStream s("abc");
    // Writing starts at the current position; the seek to the end is what makes this an append.
    s.Seek(0, soEnd);
    s.WriteBuffer("def", 3);
    EXPECT_EQ(s.GetDataString(), "abcdef");
    s.SetSize(2);
    EXPECT_EQ(s.GetDataString(), "ab");
}

TEST(FileAttributes, ReadOnlyIsThePermissionBits) {
    ScratchDir dir;
    const std::string name = dir.file("ro");
    // Saving an empty memory stream is a short way to create an empty file.
    TMemoryStream().SaveToFile(name);
    EXPECT_EQ(ravlo::io::FileGetAttr(name) & (faReadOnly | faHidden | faSysFile), 0);
    EXPECT_EQ(ravlo::io::FileGetAttr(name) & faArchive, faArchive);
    ASSERT_EQ(ravlo::io::FileSetAttr(name, faReadOnly), 0);
    struct stat st {};
    ::stat(name.c_str(), &st);
    // Read-only clears the write bit of owner, group and others alike.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_EQ(ravlo::io::FileGetAttr(name) & faReadOnly, faReadOnly);
    ASSERT_EQ(ravlo::io::FileSetAttr(name, 0), 0);
    ::stat(name.c_str(), &st);
    // Clearing the attribute must at least give the owner's write bit back; the other two are not
    // checked.
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    EXPECT_EQ(ravlo::io::FileGetAttr(dir.file("missing")), -1);
    EXPECT_NE(ravlo::io::FileSetAttr(dir.file("missing"), faHidden), 0);
    EXPECT_EQ(ravlo::io::FileGetAttr(dir.file("")) & faDirectory, faDirectory);
}

TEST(FileAttributes, HiddenAndSystemLiveInAnExtendedAttribute) {
    ScratchDir dir;
    const std::string name = dir.file("hs");
    TMemoryStream().SaveToFile(name);
    // Probes with an attribute of its own whether the file system keeps user attributes at all.
    if (::setxattr(name.c_str(), "user.probe", "1", 1, 0) != 0) {
        // Without extended attributes the bits cannot be kept, and asking
        // for them must not fail.
        EXPECT_EQ(ravlo::io::FileSetAttr(name, faHidden | faSysFile), 0);
        EXPECT_EQ(ravlo::io::FileGetAttr(name) & (faHidden | faSysFile), 0);
        GTEST_SKIP() << "no user extended attributes here";
    }
    // The rows run in turn on the same file, so each must replace what the one before left. The
    // last has to remove the attribute from a file that the third made read-only.
    const struct {
        int set;
        const char* stored; // nullptr: no attribute at all
    } cases[] = {
        {faHidden, "H"}, {faSysFile, "S"}, {faHidden | faSysFile | faReadOnly, "HS"}, {0, nullptr}};
    for (const auto& c : cases) {
        ASSERT_EQ(ravlo::io::FileSetAttr(name, c.set), 0);
        EXPECT_EQ(ravlo::io::FileGetAttr(name) & (faHidden | faSysFile | faReadOnly), c.set);
        char value[8] = {};
        const ssize_t n = ::getxattr(name.c_str(), kRavloAttributesXattr, value, sizeof value);
        if (c.stored == nullptr) {
            EXPECT_LT(n, 0);
        } else {
            // getxattr returns the length and adds no terminator, so the string is built from the
            // count.
            EXPECT_EQ(std::string(value, static_cast<std::size_t>(n)), c.stored);
        }
    }
}

// Linux lets the owner change a user.* attribute only while the file has a
// write bit: an owner who is not root marks a file read-only and hidden in
// one call, and clears both again.
TEST(FileAttributes, AnOwnerWithoutPrivilegeSetsReadOnlyAndHiddenTogether) {
    if (const std::string why = ravlo::test::unprivilegedSkipReason(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ScratchDir dir(ravlo::test::ScratchPlace::systemTemp);
    // Another user needs the execute bit on the folder to reach the file in it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    if (!ravlo::test::nobodyCanReach(dir.path().string())) {
        GTEST_SKIP() << "\"nobody\" cannot reach " << dir.path();
    }
    const std::string name = dir.file("owned");
    TMemoryStream().SaveToFile(name);
    if (::setxattr(name.c_str(), "user.probe", "1", 1, 0) != 0) {
        GTEST_SKIP() << "no user extended attributes here";
    }
    ASSERT_EQ(::chown(name.c_str(), ravlo::test::nobodyUid(), ravlo::test::nobodyGid()), 0);
    const int mask = faReadOnly | faHidden | faSysFile;
    const int steps = ravlo::test::runAsNobody([&] {
        int done = 0;
        // The second step changes the stored value from H to HS while the file is already
        // read-only, and the last removes it in that state. Both need a write bit for the moment
        // of the change.
        for (const int attr : {faReadOnly | faHidden, faReadOnly | faHidden | faSysFile, 0}) {
            if (ravlo::io::FileSetAttr(name, attr) != 0 ||
                (ravlo::io::FileGetAttr(name) & mask) != attr) {
                // The count of finished steps tells which one failed: 1 means that the second did.
                return done;
            }
            ++done;
        }
        return done;
    });
    EXPECT_EQ(steps, 3);
}

TEST(FaultInjection, FailsTheChosenMutationOnly) {
    ScratchDir dir;
    TFileStream f(dir.file("faults"), fmCreate);
    // Armed after the file is created, so the three writes below are operations 1, 2 and 3.
    ravlo::io::testing::FailMutationNumber(2);
    f.WriteBuffer("a", 1);
    EXPECT_THROW(f.WriteBuffer("b", 1), EWriteError);
    f.WriteBuffer("c", 1);
    // The failed write counts as well, and the fault hits once: the third write goes through.
    EXPECT_EQ(ravlo::io::testing::MutationCount(), 3);
    // Each call also restarts the count, so the next operation is number 1 again.
    ravlo::io::testing::FailMutationNumber(1);
    EXPECT_THROW(f.SetSize(0), EInOutError);
    ravlo::io::testing::FailMutationNumber(1);
    EXPECT_FALSE(ravlo::io::RenameFile(dir.file("faults"), dir.file("moved")));
    ravlo::io::testing::FailMutationNumber(0);
    EXPECT_TRUE(ravlo::io::RenameFile(dir.file("faults"), dir.file("moved")));
    EXPECT_TRUE(ravlo::io::FileExists(dir.file("moved")));
    EXPECT_FALSE(ravlo::io::FileExists(dir.file("faults")));
    // Only "a" and "c" arrived, and the failed SetSize(0) cut nothing. The open stream still
    // reaches the file after the rename, because its descriptor follows the file and not the name.
    EXPECT_EQ(f.GetSize(), 2);
}

// The folder keeps its trailing slash, so folder and name joined give the original path again. A
// bare name has an empty folder part.
TEST(Files, PathParts) {
    EXPECT_EQ(ravlo::io::ExtractFilePath("/a/b/c.mp3"), "/a/b/");
    EXPECT_EQ(ravlo::io::ExtractFileName("/a/b/c.mp3"), "c.mp3");
    EXPECT_EQ(ravlo::io::ExtractFilePath("c.mp3"), "");
    EXPECT_EQ(ravlo::io::ExtractFileName("c.mp3"), "c.mp3");
}
