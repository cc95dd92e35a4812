// SPDX-License-Identifier: MIT
//
// `ravlo render` at every antialiasing level a user may ask for, on each of
// its drawing paths, and the first level past them refused as a usage error.

#include "RavloProgram.h"
#include "TestUtil.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ravlo::test;

namespace {

const std::string kRavlo = RavloProgram();

// The level reaches 1000, as RavloDemo's spin box does; the supersampled
// picture (600 x 1000 pixels square) is far past any bitmap's size, and is
// drawn all the same, on every path. Past 1000 is a usage error.
TEST(RenderCli, EveryLevelUpTo1000Draws) {
    ASSERT_TRUE(RavloProgramBuilt()) << kRavlo << " is not built";
    TempDir dir;
    // The samples come from the file's own tag, so nothing is decoded.
    const std::string file = dir.path("song.mp3");
    writeFile(file, readFile(std::string(RAVLO_SOURCE_DIR) + "/samples/tagged.mp3"));
    for (const char* mode : {"", " --threaded", " --threaded --device-bitmap"}) {
        const std::string out = dir.path("out.png");
        std::filesystem::remove(out);
        std::string output;
        EXPECT_EQ(run(kRavlo + " render " + file + " -o " + out +
                          " --width 600 --height 600 --aa 1000" + mode,
                      &output),
                  0)
            << mode << "\n"
            << output;
        EXPECT_EQ(output.find("no samples"), std::string::npos) << mode << "\n" << output;
        EXPECT_TRUE(std::filesystem::exists(out)) << mode;
    }
    std::string refused;
    EXPECT_EQ(
        run(kRavlo + " render " + file + " -o " + dir.path("no.png") + " --aa 1001", &refused), 2)
        << refused;
    EXPECT_FALSE(std::filesystem::exists(dir.path("no.png")));
}

} // namespace

namespace {

// Each way a named file can fail to be drawn says which it is, and a
// picture too narrow for any column is refused before anything is decoded.
TEST(RenderCli, AFileThatGivesNoPictureSaysWhy) {
    ASSERT_TRUE(RavloProgramBuilt()) << kRavlo << " is not built";
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.path("pipe.mp3").c_str(), 0644), 0);
    std::filesystem::create_directory(dir.path("folder.mp3"));
    writeFile(dir.path("empty.mp3"), std::vector<std::uint8_t>{});
    writeFile(dir.path("text.mp3"), std::vector<std::uint8_t>(3000, 'x'));
    writeFile(dir.path("song.mp3"),
              readFile(std::string(RAVLO_SOURCE_DIR) + "/samples/tagged.mp3"));
    struct Case {
        const char* name;
        const char* options;
        int exit;
        const char* says;
    };
    const Case cases[] = {
        {"missing.mp3", "", 1, "missing.mp3: cannot read: No such file or directory"},
        {"folder.mp3", "", 1, "folder.mp3: is a folder"},
        {"pipe.mp3", "", 1, "pipe.mp3: a FIFO, not a regular file"},
        {"empty.mp3", "", 1, "empty.mp3: empty file"},
        {"text.mp3", "", 1, "text.mp3: the audio library could not decode the file"},
        {"song.mp3", " --width 1 --aa 2", 2, "too narrow for a column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(
            run(kRavlo + " render " + dir.path(c.name) + " -o " + dir.path("out.png") + c.options,
                &output),
            c.exit)
            << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_EQ(output.find("or the picture is too narrow"), std::string::npos) << output;
        EXPECT_FALSE(std::filesystem::exists(dir.path("out.png")));
    }
}

} // namespace

namespace {

// Values no file could make work are refused while parsing (exit 2), with
// what is expected, before any file is touched.
TEST(RenderCli, ValuesNoFileCouldUseAreRefusedAtParsing) {
    ASSERT_TRUE(RavloProgramBuilt()) << kRavlo << " is not built";
    TempDir dir;
    const std::string song = dir.path("song.mp3");
    writeFile(song, readFile(std::string(RAVLO_SOURCE_DIR) + "/samples/tagged.mp3"));
    const std::string one = " render " + song + " -o " + dir.path("out.png");
    const std::string batch = " render " + song + " --out-dir " + dir.path("pictures");
    struct Case {
        std::string arguments;
        const char* says;
    };
    const Case cases[] = {
        {one + " --aa nan", "--aa is a number from -1000 to 1000"},
        {one + " --aa inf", "--aa is a number from -1000 to 1000"},
        {one + " --aa 4x", "--aa is a number from -1000 to 1000"},
        {one + " --left GGGGGGGG", "a colour is 8 hex digits, AARRGGBB"},
        {one + " --right FF00", "a colour is 8 hex digits, AARRGGBB"},
        {batch + " --name ''", "names no file"},
        {batch + " --name '{dir}'", "names no file"},
        {batch + " --name .", "names no file"},
        {batch + " --name '{path}/'", "names no file"},
        {" tag dump " + song + " --offset -1", "--offset is a byte count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string output;
        EXPECT_EQ(run(kRavlo + c.arguments, &output), 2) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_EQ(output.find("1797693134862315708"), std::string::npos) << output;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("pictures")));
}

} // namespace

namespace {

// Every job draws on a picture of its own: the picture's pixels times the
// jobs are bounded before anything is drawn, by a limit the user can raise.
TEST(RenderCli, PixelsTimesJobsAreBounded) {
    ASSERT_TRUE(RavloProgramBuilt()) << kRavlo << " is not built";
    TempDir dir;
    writeFile(dir.path("song.mp3"),
              readFile(std::string(RAVLO_SOURCE_DIR) + "/samples/tagged.mp3"));
    // 577 x 313 = 180601 pixels a job.
    const std::string batch = kRavlo + " render " + dir.path("song.mp3") + " --out-dir " +
                              dir.path("pictures") + " --max-pixels 500000 --jobs ";
    std::string output;
    EXPECT_EQ(run(batch + "3", &output), 2) << output;
    EXPECT_NE(output.find("the picture (577x313) times 3 jobs is 541803 pixels, more than "
                          "--max-pixels 500000"),
              std::string::npos)
        << output;
    EXPECT_FALSE(std::filesystem::exists(dir.path("pictures")));
    EXPECT_EQ(run(batch + "2", &output), 0) << output;
    EXPECT_TRUE(std::filesystem::exists(dir.path("pictures/song.mp3.png"))) << output;
}

} // namespace

namespace {

// A store that was asked for and failed says why on stderr; the picture is
// drawn all the same.
TEST(RenderCli, AStoreThatFailsSaysWhy) {
    ASSERT_TRUE(RavloProgramBuilt()) << kRavlo << " is not built";
    struct Case {
        const char* name;
        const char* options;
        const char* expected;
    };
    const Case cases[] = {
        {"read-only file", " --store-in-tag", "ravlo render: samples not stored in the tag: "},
        {"foreign database", " --store-in-db --db notes.db",
         "ravlo render: samples not stored in the thumbnail database: the database file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.path("song.mp3");
        writeFile(file, readFile(std::string(RAVLO_SOURCE_DIR) + "/samples/ravlo-demo.mp3"));
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
        writeFile(dir.path("notes.db"), std::vector<std::uint8_t>(100, 'x'));
        std::string output;
        EXPECT_EQ(run("cd '" + dir.path().string() + "' && " + kRavlo +
                          " render song.mp3 -o out.png" + c.options,
                      &output),
                  0)
            << output;
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
        EXPECT_TRUE(std::filesystem::exists(dir.path("out.png")));
    }
}

} // namespace
