// SPDX-License-Identifier: MIT
//
// The temporaries a batch's saves make beside the audio: names that fit
// beside the longest audio names, and what a killed run left is swept by the
// next run over the folder.

#include "ScratchCli.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/Process.h"
#include "testsupport/ScratchDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace ravlo::test;
namespace fs = std::filesystem;

class BatchTemporariesCli : public ScratchCli {};

TEST_F(BatchTemporariesCli, AudioNamesUpToTheLongestWhosePictureFitsAreRenderedAndTagged) {
    // 251 bytes and ".png": the longest name whose picture's name fits.
    for (const std::size_t length : {238u, 251u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'x') + ".mp3";
        MakeSine(at("lib/" + name), AudioFormat::Mp3Cbr, 0.5, 2, 44100, 0.5);
        std::string out;
        ASSERT_EQ(
            ravloIn("render lib/" + name + " --out-dir out --store-in-tag --width 64 --height 32",
                    &out),
            0)
            << out;
        EXPECT_NE(out.find("rendered 1, from cache 0, failed 0 in"), std::string::npos) << out;
        EXPECT_TRUE(fs::exists(at("out/lib/" + name + ".png")));
        ASSERT_EQ(ravloIn("render lib/" + name + " --out-dir again --width 64 --height 32", &out),
                  0)
            << out;
        EXPECT_NE(out.find("from cache 1"), std::string::npos) << out;
    }
}

TEST_F(BatchTemporariesCli, ARunOverAFolderSweepsWhatAKilledRunLeftThere) {
    MakeSine(at("lib/a.wav"), AudioFormat::WavPcm16, 0.5, 2, 44100, 0.5);
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(gone, &status, 0);
    const std::string left = at("lib/.a.wav." + std::to_string(gone) + "-1.tmp");
    std::ofstream(left) << "a killed run's temporary";
    std::string out;
    // Nothing is written beside the audio: a WAV takes no tag, no database.
    ASSERT_EQ(ravloIn("render lib --out-dir out --width 64 --height 32", &out), 0) << out;
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(at("lib/a.wav")));
}

} // namespace
