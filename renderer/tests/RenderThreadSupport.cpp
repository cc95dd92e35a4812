// SPDX-License-Identifier: MIT

#include "RenderThreadSupport.h"

#include "audio/bass.h"
#include "platform/threads/SynchronizeLoop.h"
#include "renderer/BASSSampler.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace fs = std::filesystem;

namespace ravlo::test {
namespace {

// The audio library bound once for the process, on the no-sound device.
class BassEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        BASS_Init(0, 44100, 0, nullptr, nullptr);
        BindBassFunctions();
        ASSERT_TRUE(BassLoaded);
    }
    void TearDown() override { BASS_Free(); }
};
// Registered while statics are initialised, so googletest runs SetUp before the first test. It
// owns the object and deletes it; no code here may.
const auto* const kBassEnvironment = ::testing::AddGlobalTestEnvironment(new BassEnvironment);

// Atomic because the wrappers count on whichever thread opens a file.
std::atomic<int> gOpens{0};
// The functions as they were before wrapping. The wrappers must call through this copy, since
// BassFunctions leads back to the wrappers themselves.
TBassFunctions gReal;

HMUSIC countedMusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD flags,
                        DWORD freq) {
    const HMUSIC handle = gReal.BASS_MusicLoad(mem, file, offset, length, flags, freq);
    // Adds 1 for a handle and 0 for a failed load, so a file refused as a module and then opened
    // as a stream counts once.
    gOpens += handle != 0;
    return handle;
}

HSTREAM countedStreamCreate(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
    const HSTREAM handle = gReal.BASS_StreamCreateFile(mem, file, offset, length, flags);
    gOpens += handle != 0;
    return handle;
}

} // namespace

fs::path TestFolder() {
    // The test whose folder was emptied last. Only the first call in a test clears the folder;
    // later ones, such as those from CopyFixture, must keep the files already there.
    static std::string current;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        // Names of parameterised tests contain slashes, which would otherwise make nested folders.
        if (c == '/') {
            c = '_';
        }
    }
    const fs::path folder = FixtureDir() / "tests" / name;
    if (name != current) {
        current = name;
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    return folder;
}

fs::path CopyFixture(const AudioRecipe& Recipe, const std::string& Name) {
    const fs::path target = TestFolder() / Name;
    fs::copy_file(AudioFixture(Recipe), target, fs::copy_options::overwrite_existing);
    return target;
}

std::vector<std::uint8_t> FileBytes(const fs::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes into a file beside the input, tone.mp3 to tone.mp3.pcm, reads it whole and removes it
// whether or not the program succeeded.
std::vector<std::uint8_t> FfmpegPcm(const fs::path& Path) {
    const fs::path out = Path.string() + ".pcm";
    const bool ok =
        RunProgram({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", Path.string(), "-map",
                    "0:a", "-f", "s16le", "-c:a", "pcm_s16le", out.string()});
    std::vector<std::uint8_t> pcm = ok ? FileBytes(out) : std::vector<std::uint8_t>{};
    fs::remove(out);
    return pcm;
}

// Only one may live at a time: a second would save the first one's wrappers as the real functions,
// and they would call themselves without end.
OpenCounter::OpenCounter() {
    gOpens = 0;
    gReal = BassFunctions;
    BassFunctions.BASS_MusicLoad = &countedMusicLoad;
    BassFunctions.BASS_StreamCreateFile = &countedStreamCreate;
}

OpenCounter::~OpenCounter() {
    BassFunctions.BASS_MusicLoad = gReal.BASS_MusicLoad;
    BassFunctions.BASS_StreamCreateFile = gReal.BASS_StreamCreateFile;
}

int OpenCounter::Opens() const {
    return gOpens.load();
}

// Sets OnTerminate before Resume so that the end cannot be missed, replacing a handler set
// earlier. The outcome is copied inside that handler because the thread frees itself afterwards;
// callers must not use Thread once this returns true.
bool RunToEnd(TRavloThread* Thread, ThreadOutcome& Outcome) {
    Thread->OnTerminate = [Thread, &Outcome] {
        Outcome.finished = true;
        Outcome.terminated = Thread->Terminated();
        Outcome.fatal = static_cast<bool>(Thread->FatalException);
        Outcome.report = Thread->SampleReport;
    };
    TSynchronizeLoop loop;
    Thread->Resume();
    return loop.RunUntil([&] { return Outcome.finished; }, std::chrono::seconds(120));
}

TSamplePictureOptions BasicOptions(double Antialiasing) {
    TSamplePictureOptions o;
    o.LeftColor = 0xFF00FF00;
    o.RightColor = 0xFFFF0000;
    o.BackgroundColor = 0xFF000080;
    o.AntialiasingLevel = Antialiasing;
    return o;
}

std::vector<TColor32> Pixels(const TBitmap32& Bitmap) {
    return {Bitmap.Bits(),
            Bitmap.Bits() + static_cast<std::size_t>(Bitmap.Width()) * Bitmap.Height()};
}

AudioRecipe ShortWav(double Seconds) {
    AudioRecipe recipe;
    recipe.format = AudioFormat::WavPcm16;
    recipe.seconds = Seconds;
    recipe.amplitude = 0.5;
    recipe.frequency = 440.0;
    return recipe;
}

AudioRecipe ShortMp3(double Seconds) {
    AudioRecipe recipe = ShortWav(Seconds);
    recipe.format = AudioFormat::Mp3Cbr;
    return recipe;
}

} // namespace ravlo::test
