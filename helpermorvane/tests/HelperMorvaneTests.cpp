// SPDX-License-Identifier: MIT

#include "helpermorvane/HelperMorvane.h"
#include "testsupport/ScratchDir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using ravlo::test::ScratchDir;

struct ColourCase {
    const char* text;
    TColor32 colour;
};

TEST(HexToColor32, AcceptsHexDigitsAsAarrggbb) {
    const ColourCase cases[] = {
        {"FF00FF00", 0xFF00FF00},  // opaque green
        {"FFFF0000", 0xFFFF0000},  // opaque red
        {"ff00ff00", 0xFF00FF00},  // lower case reads the same
        {"Ff00fF00", 0xFF00FF00},  // mixed case too
        {"0FF00FF00", 0xFF00FF00}, // a leading zero changes nothing
        {"0000000000FF00FF00", 0xFF00FF00},
        {"FF", 0x000000FF}, // two digits: a fully transparent blue
        {"0", 0x00000000},
        {"FFFFFF", 0x00FFFFFF}, // six digits still leave alpha 0
        {"1FFFFFF", 0x01FFFFFF},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"80000000", 0x80000000}, // the top bit is alpha, not a sign
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HexToColor32(c.text), c.colour);
    }
}

TEST(HexToColor32, RejectsEverythingElseWithConvertError) {
    const char* const cases[] = {
        "",          // empty
        " FF00FF00", // a leading blank
        "FF00FF00 ", // a trailing blank
        "1FF00FF00", // a value above FFFFFFFF
        "100000000", "FFFFFFFFF",
        "-1", // a sign
        "+FF",
        "$FF", // a prefix: the routine adds its own
        "0xFF",
        "FG", // not hexadecimal
        "12 34",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(HexToColor32(text), EConvertError);
    }
    EXPECT_THROW(HexToColor32(std::string("FF\0FF", 5)), EConvertError);
    try {
        HexToColor32("xyz");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'$xyz' is not a valid integer value");
    }
}

TEST(GetFileSize64, SizesOfFilesAndMinusOneForEverythingElse) {
    ScratchDir dir;
    EXPECT_EQ(GetFileSize64(dir.write("empty", 0)), 0);
    EXPECT_EQ(GetFileSize64(dir.write("small", 1234)), 1234);
    EXPECT_EQ(GetFileSize64(dir.file("missing")), -1);
    EXPECT_EQ(GetFileSize64(dir.path().string()), -1); // a folder is no file
    EXPECT_EQ(GetFileSize64(""), -1);
}

TEST(GetFileSize64, FileOfFiveGibibytes) {
    ScratchDir dir;
    const std::string path = dir.file("big.bin");
    // Sparse: costs no disk space, but reports its full size.
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const off_t fiveGiB = off_t{5} << 30;
    const bool sized = ::ftruncate(fd, fiveGiB) == 0;
    ::close(fd);
    if (!sized) {
        GTEST_SKIP() << "the file system refuses a sparse 5 GiB file";
    }
    EXPECT_EQ(GetFileSize64(path), std::int64_t{5368709120});
}

TEST(CreateEmptyFile, CreatesOnlyWhatIsNotThere) {
    ScratchDir dir;
    const std::string fresh = dir.file("new.db");
    EXPECT_TRUE(CreateEmptyFile(fresh));
    EXPECT_EQ(GetFileSize64(fresh), 0);

    // An existing file is left exactly as it is.
    const std::string existing = dir.write("old.db", 100, 0x42);
    EXPECT_FALSE(CreateEmptyFile(existing));
    EXPECT_EQ(ravlo::test::readFile(existing), std::vector<std::uint8_t>(100, 0x42));
    EXPECT_FALSE(CreateEmptyFile(fresh));
}

TEST(CreateEmptyFile, RaisesWhenTheFileCannotBeCreated) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    EXPECT_THROW(CreateEmptyFile(dir.file("folder")), EFCreateError);
    EXPECT_THROW(CreateEmptyFile(dir.file("no/such/folder/x.db")), EFCreateError);
    EXPECT_THROW(CreateEmptyFile(""), EFCreateError);
}

} // namespace
