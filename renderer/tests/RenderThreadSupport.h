// SPDX-License-Identifier: MIT

#pragma once

// Shared by the render-thread and sample-cache tests: the audio library
// bound for the whole process, a folder per test, a count of decoder opens,
// and a main-thread loop that runs a render thread to its end.

#include "platform/graphics/Bitmap32.h"
#include "renderer/Ravlo.h"
#include "renderer/RavloThread.h"
#include "testsupport/AudioFixtures.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ravlo::test {

// A fresh folder for the running test, inside the fixture folder.
std::filesystem::path TestFolder();

// A copy of a fixture (made once per process) in TestFolder() under Name.
std::filesystem::path CopyFixture(const AudioRecipe& Recipe, const std::string& Name);

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& Path);

// ffmpeg's 16-bit decode of the file's audio; empty when it cannot decode.
std::vector<std::uint8_t> FfmpegPcm(const std::filesystem::path& Path);

// Counts the files the decoder opened (as a module or as a stream) while it
// lives, by wrapping the bound functions. Use on the main thread while no render runs.
class OpenCounter {
public:
    OpenCounter();
    ~OpenCounter();
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;
    int Opens() const;
};

// What a thread left behind, captured in its OnTerminate on the main thread
// just before it freed itself.
struct ThreadOutcome {
    bool finished = false;
    bool terminated = false;
    bool fatal = false;
    ravlo::RenderReport report;
};

// Starts Thread (created by the caller, not yet resumed) and runs the
// main-thread loop until its OnTerminate ran. Returns false on a timeout.
bool RunToEnd(TRavloThread* Thread, ThreadOutcome& Outcome);

// The options most tests start from: green over red, no caches.
TSamplePictureOptions BasicOptions(double Antialiasing = 1.0);

std::vector<TColor32> Pixels(const TBitmap32& Bitmap);

// A stereo sine of a few seconds as WAV: decodes quickly, never tagged.
AudioRecipe ShortWav(double Seconds = 3.0);
AudioRecipe ShortMp3(double Seconds = 3.0);

} // namespace ravlo::test
