// SPDX-License-Identifier: MIT
//
// What a batch tells of samples that were to be stored and were not: a count
// by reason in its summary, the system's reason among them.

#include "ScratchCli.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/Process.h"
#include "testsupport/ScratchDir.h"
#include "thumbs/ThumbDatabase.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace ravlo::test;
namespace fs = std::filesystem;

class BatchNotStoredCli : public ScratchCli {};

TEST_F(BatchNotStoredCli, ADatabaseThatIsNotOursCountsWithItsReason) {
    MakeSine(at("lib/a.wav"), AudioFormat::WavPcm16, 0.5, 2, 44100, 0.5);
    MakeSine(at("lib/b.wav"), AudioFormat::WavPcm16, 0.5, 2, 44100, 0.6);
    std::ofstream(at(std::string("lib/") + ravlo::kThumbDatabaseFileName)) << "notes\n";
    std::string out;
    ASSERT_EQ(
        shellIn("\"$RAVLO\" render lib --out-dir out --store-in-db --width 64 --height 32", &out),
        0)
        << out;
    EXPECT_NE(out.find("rendered 2, from cache 0, failed 0, not stored in database 2 (the "
                       "database file is not a thumbnail database: 2)"),
              std::string::npos)
        << out;
}

// A file-size limit makes every write past it fail with EFBIG (its signal
// ignored), as a full disk makes them fail with ENOSPC.
TEST_F(BatchNotStoredCli, ATagThatCouldNotBeSavedTellsTheSystemsReason) {
    const std::string song = at("lib/song.mp3");
    MakeSine(song, AudioFormat::Mp3Cbr, 2.0, 2, 44100, 0.5);
    const auto blocks = fs::file_size(song) / 1024 + 1;
    std::string out;
    ASSERT_EQ(shellIn("trap '' XFSZ; ulimit -f " + std::to_string(blocks) +
                          "; \"$RAVLO\" render lib --out-dir out --store-in-tag --width 64 "
                          "--height 32",
                      &out),
              0)
        << out;
    EXPECT_NE(out.find("not stored in tag 1 (tag could not be saved: File too large: 1)"),
              std::string::npos)
        << out;
}

} // namespace
