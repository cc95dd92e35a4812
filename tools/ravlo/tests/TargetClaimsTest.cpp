// SPDX-License-Identifier: MIT
//
// The batch's claims on output names, on file systems that tell letter case
// apart and on ones that fold it.

#include "batch/TargetClaims.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ravlo::cli::TargetClaims;

struct ClaimCase {
    const char* what;
    bool folding;
    std::string first, second; // targets of two inputs
    bool collide;
};

TEST(TargetClaims, SecondInputCollidesWhereTheOutputFileSystemSeesOneName) {
    const std::vector<ClaimCase> cases = {
        {"same name", false, "/nonexistent-ravlo-out/a/Song.png",
         "/nonexistent-ravlo-out/a/Song.png", true},
        {"case apart", false, "/nonexistent-ravlo-out/a/Song.mp3.png",
         "/nonexistent-ravlo-out/a/song.mp3.png", false},
        {"case folded", true, "/nonexistent-ravlo-out/a/Song.mp3.png",
         "/nonexistent-ravlo-out/a/song.mp3.png", true},
        {"folder case folded", true, "/nonexistent-ravlo-out/Album/x.png",
         "/nonexistent-ravlo-out/ALBUM/x.png", true},
        {"non-ASCII folded", true, "/nonexistent-ravlo-out/Ärger.png",
         "/nonexistent-ravlo-out/ärger.png", true},
        {"other names folded", true, "/nonexistent-ravlo-out/a/one.png",
         "/nonexistent-ravlo-out/a/two.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> asked;
        TargetClaims claims([&](const std::string& folder) {
            asked.push_back(folder);
            return c.folding;
        });
        EXPECT_EQ(claims.claim(c.first, "in/1.mp3"), "");
        EXPECT_EQ(claims.claim(c.first, "in/1.mp3"), ""); // its own again
        std::string heldAs;
        EXPECT_EQ(claims.claim(c.second, "in/2.mp3", &heldAs), c.collide ? "in/1.mp3" : "");
        EXPECT_EQ(heldAs, c.collide ? c.first : "");
        // Not made yet: the nearest folder that is answers, once per folder.
        EXPECT_LE(asked.size(), 2u);
        for (const auto& folder : asked)
            EXPECT_EQ(folder, "/");
    }
}

} // namespace
