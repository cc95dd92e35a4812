// SPDX-License-Identifier: MIT
//
// A render that draws nothing says why: the report's failure, the audio
// library's own error code, and both in words.

#include "RenderThreadSupport.h"
#include "platform/graphics/Bitmap32.h"
#include "renderer/BASSSampler.h"
#include "renderer/Ravlo.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace ravlo::test;
using ravlo::RenderFailure;

// Renders a table of inputs and compares the return value, the failure, the library's error code
// and the wording of each. The second test switches off the flag that says the audio library is
// bound and expects that to become the reported failure. Both depend on process-wide globals,
// BassLoaded and BassFunctions, so the first asserts the binding before it starts and the second
// puts back what it found.
TEST(RenderFailure, TheReportSaysWhyNothingWasDrawn) {
    ASSERT_TRUE(BassLoaded);
    const auto folder = TestFolder();
    const auto notAudio = folder / "notes.mp3";
    // The temporary stream closes at the end of this statement, so the 4000 bytes are written out
    // before a row opens the file.
    std::ofstream(notAudio) << std::string(4000, 'x');
    const auto song = CopyFixture(ShortWav(1.0), "failure.wav");
    const struct {
        const char* name;
        std::string file;
        int width;
        bool drawn;
        RenderFailure failure;
        int bassError;
        const char* words;
    } cases[] = {
        {"missing file", (folder / "missing.mp3").string(), 200, false, RenderFailure::decodeFailed,
         BASS_ERROR_FILEOPEN, "cannot be opened (BASS error 2)"},
        {"not audio", notAudio.string(), 200, false, RenderFailure::decodeFailed,
         BASS_ERROR_FILEFORM, "not audio of a format the library decodes (BASS error 41)"},
        {"target of 2 columns", song.string(), 2, false, RenderFailure::targetTooSmall, 0,
         "narrower than 3 columns"},
        {"drawn", song.string(), 200, true, RenderFailure::none, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap32 bitmap;
        bitmap.SetSize(c.width, 40);
        ravlo::RenderReport report;
        EXPECT_EQ(DrawSamplePicture32(c.file, bitmap, BasicOptions(), report), c.drawn);
        EXPECT_EQ(report.failure, c.failure);
        EXPECT_EQ(report.bassError, c.bassError);
        const std::string words = ravlo::RenderFailureText(report);
        // An empty c.words is found in every string, so the drawn row needs the separate check
        // below that the text is empty.
        EXPECT_NE(words.find(c.words), std::string::npos) << words;
        if (c.drawn) {
            EXPECT_TRUE(words.empty());
        }
    }
}

TEST(RenderFailure, WithoutTheAudioLibraryNoCacheMeansNoLibrary) {
    const TBassFunctions bound = BassFunctions;
    const bool loaded = BassLoaded;
    BassLoaded = false;
    TBitmap32 bitmap;
    bitmap.SetSize(100, 20);
    ravlo::RenderReport report;
    // The file does not exist either, yet the missing library has to be the reason reported, not a
    // failed decode.
    EXPECT_FALSE(
        DrawSamplePicture32((TestFolder() / "none.mp3").string(), bitmap, BasicOptions(), report));
    BassLoaded = loaded;
    BassFunctions = bound;
    EXPECT_EQ(report.failure, RenderFailure::noAudioLibrary);
    EXPECT_NE(ravlo::RenderFailureText(report).find("not bound"), std::string::npos);
    EXPECT_STREQ(ravlo::BassErrorText(BASS_ERROR_NOTAVAIL),
                 "not available (the library's decoder module is missing or cannot be loaded)");
}

} // namespace
