// `ravlo render`'s failures as a user meets them: the message names what
// went wrong, on a render thread as on the calling thread.

#include "RavloProgram.h"
#include "TestUtil.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace ravlo::test;

namespace {

const std::string kRavlo = RavloProgram();

TEST(RenderCli, AThreadThatFailsReportsItsOwnErrorNotMissingSamples) {
    ASSERT_TRUE(RavloProgramBuilt()) << kRavlo << " is not built";
    TempDir dir;
    // The samples come from the file's own tag, so nothing is decoded; the
    // supersampled picture (600 x 64 pixels square) is past any bitmap's size.
    const std::string file = dir.path("song.mp3");
    writeFile(file, readFile(std::string(RAVLO_SOURCE_DIR) + "/samples/tagged.mp3"));
    const std::string command = kRavlo + " render " + file + " -o " + dir.path("out.png") +
                                " --width 600 --height 600 --aa 64";
    std::string routine;
    ASSERT_EQ(run(command, &routine), 1) << routine;
    for (const char* mode : {" --threaded", " --threaded --device-bitmap"}) {
        std::string threaded;
        EXPECT_EQ(run(command + mode, &threaded), 1) << mode;
        EXPECT_EQ(threaded.find("no samples"), std::string::npos) << mode << "\n" << threaded;
        // The progress bar may come first; the error line is the routine's.
        EXPECT_NE(threaded.find(routine), std::string::npos) << mode << "\n"
                                                             << threaded << "\n"
                                                             << routine;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.png")));
}

} // namespace
