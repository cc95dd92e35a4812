// SPDX-License-Identifier: MIT
//
// Letter case in names, and whether a folder tells names apart by it.

#include "platform/io/CaseFolding.h"

#include "testsupport/ScratchDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using ravlo::test::ScratchDir;

TEST(CaseFolding, NamesUpperCasedAndSwapped) {
    struct Case {
        const char* name;
        const char* upper;
        const char* swapped;
    };
    const Case cases[] = {
        {"Intro.wav", "INTRO.WAV", "iNTRO.WAV"},
        {"äudio É", "ÄUDIO É", "ÄUDIO é"},
        {"σίσυφος", "ΣΊΣΥΦΟΣ", "ΣΊΣΥΦΟΣ"},
        {"01 - 02.mp3", "01 - 02.MP3", "01 - 02.MP3"},
        {"123", "123", "123"},
        {"a\xE4z\xC3", "A\xE4Z\xC3", "A\xE4Z\xC3"}, // not UTF-8: kept byte by byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ravlo::io::UpperCaseName(c.name), c.upper);
        EXPECT_EQ(ravlo::io::SwappedCaseName(c.name), c.swapped);
    }
}

// A twin name that leads to the same file is what a folding folder shows,
// which a link stands in for here.
TEST(CaseFolding, ANameFoldsWhereItsTwinIsTheSameFile) {
    ScratchDir dir;
    if (ravlo::io::FolderFoldsCase(dir.path().string())) {
        GTEST_SKIP() << "the scratch folder folds case";
    }
    const std::string intro = dir.write("Intro.wav", 4);
    EXPECT_FALSE(ravlo::io::NameFoldsCase(intro));
    // Another file of the twin name: two files.
    dir.write("iNTRO.WAV", 4);
    EXPECT_FALSE(ravlo::io::NameFoldsCase(intro));
    std::filesystem::remove(dir.file("iNTRO.WAV"));
    std::filesystem::create_symlink("Intro.wav", dir.file("iNTRO.WAV"));
    EXPECT_TRUE(ravlo::io::NameFoldsCase(intro));
    // No letter to differ in; a missing file asks its folder.
    EXPECT_FALSE(ravlo::io::NameFoldsCase(dir.write("0123.wav", 1)));
    EXPECT_FALSE(ravlo::io::NameFoldsCase(dir.file("Missing.wav")));
}

} // namespace
