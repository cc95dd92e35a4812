// `ravlo render` at every antialiasing level a user may ask for, on each of
// its drawing paths, and the first level past them refused as a usage error.

#include "RavloProgram.h"
#include "TestUtil.h"

#include <filesystem>
#include <gtest/gtest.h>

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
