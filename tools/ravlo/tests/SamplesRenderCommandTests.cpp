// SPDX-License-Identifier: MIT
//
// `ravlo samples` and `ravlo render`, run as a user would run them, on audio
// files made by the real encoders.

#include "RavloProgram.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/Hex.h"
#include "testsupport/HostileId3.h"
#include "testsupport/Process.h"
#include "testsupport/ScratchDir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using namespace ravlo::test;

// Runs the command-line program through the shell and checks its exit code, its messages and the
// files it leaves, for sample extraction and for rendering. Each fixture test gets a scratch
// folder with its own copy of a one-second tone, and ravlo() turns an argument string into one run
// of the program. The tests expect exit code 0 for success, 1 for a file that cannot be processed
// and 2 for a wrong command line. Plain text and a hand-built RF64 file stand for input without
// usable samples.
class SamplesRenderCli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RavloProgramBuilt()) << RavloProgram() << " is not built";
        AudioRecipe recipe;
        recipe.format = AudioFormat::WavPcm16;
        recipe.seconds = 1.0;
        recipe.amplitude = 0.5;
        audio_ = dir_.file("tone.wav");
        std::filesystem::copy_file(AudioFixture(recipe), audio_);
    }
    int ravlo(const std::string& args, std::string* out = nullptr,
              StandardError standardError = StandardError::merged) {
        // The command goes through a shell, so the program path is quoted here, while callers
        // quote the paths inside args themselves. Standard error is merged into out by default so
        // that tests can search for messages; a test that needs standard output alone passes
        // discarded.
        return run(shellQuoted(RavloProgram()) + " " + args, out, standardError);
    }

    ScratchDir dir_;
    std::string audio_;
};

// Width and height from a PNG's IHDR chunk, which always comes first.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::vector<std::uint8_t>& png) {
    // PNG stores numbers big-endian: 200 is 00 00 00 C8. The 8-byte signature, the chunk's 4-byte
    // length and its 4-byte type put the width at byte 16 and the height at 20. at() throws on a
    // shorter picture instead of reading past it.
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t{png.at(at)} << 24 | std::uint32_t{png.at(at + 1)} << 16 |
               std::uint32_t{png.at(at + 2)} << 8 | png.at(at + 3);
    };
    return {be32(16), be32(20)};
}

} // namespace

TEST_F(SamplesRenderCli, SamplesPrintsTheWrittenPicture) {
    const std::string raw = dir_.file("samples.bin");
    std::string out;
    ASSERT_EQ(ravlo("samples " + shellQuoted(audio_) + " --json --hex --out " + shellQuoted(raw),
                    &out, StandardError::discarded),
              0)
        << out;
    const auto result = nlohmann::json::parse(out);
    const std::vector<std::uint8_t> bytes = readFile(raw);
    // One (left, right) pair per 512-frame block of the second of audio.
    EXPECT_EQ(result["length"], bytes.size());
    // The count rounds up, so a partly filled last block still gets a pair: 44100 frames are 86
    // full blocks and 68 frames more, which makes 87 pairs or 174 bytes.
    EXPECT_EQ(bytes.size(), 2u * ((44100 + 511) / 512));
    EXPECT_EQ(result["hex"], [&] {
        std::string spaced;
        for (const std::uint8_t b : bytes) {
            spaced += (spaced.empty() ? "" : " ") + hexOf({b});
        }
        return spaced;
    }());
    // A half-scale sine reaches well above silence and below full scale.
    EXPECT_GT(bytes.at(bytes.size() / 2), 0);
}

TEST_F(SamplesRenderCli, SamplesFailsOnWhatGivesNoSamples) {
    const std::string notAudio = dir_.write("notes.txt", std::vector<std::uint8_t>(4000, 'x'));
    std::string out;
    EXPECT_EQ(ravlo("samples " + shellQuoted(notAudio), &out), 1) << out;
    EXPECT_NE(out.find("Length: 0"), std::string::npos) << out;
    EXPECT_EQ(ravlo("samples " + shellQuoted(dir_.file("missing.mp3"))), 1);
    EXPECT_EQ(ravlo("samples"), 2);
}

// An RF64 file whose header claims 2^40 stereo float frames (nearly 800
// years at 44.1 kHz) while a few thousand follow: the decoder takes the
// header's length, so the file is refused before anything is decoded.
std::vector<std::uint8_t> rf64ClaimingCenturies() {
    std::vector<std::uint8_t> bytes;
    // Writes the low bytes of value, lowest first, as RIFF fields are stored: put(44100, 4) gives
    // 44 AC 00 00.
    const auto put = [&](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const auto tag = [&](const char* id) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(id[i]));
    };
    // 2^40 frames of two 4-byte floats are 2^43 bytes, far past what a 32-bit size field can hold.
    const std::uint64_t claimed = std::uint64_t{1} << 43;
    tag("RF64");
    // In RF64 a 32-bit size of FFFFFFFF means that the real one stands in the ds64 chunk; the data
    // chunk below does the same.
    put(0xFFFFFFFF, 4);
    tag("WAVE");
    tag("ds64");
    // Three 8-byte numbers and a 4-byte table length: 3 * 8 + 4 = 28.
    put(28, 4);
    put(claimed + 100, 8); // RIFF size
    put(claimed, 8);       // data size
    put(std::uint64_t{1} << 40, 8);
    put(0, 4);
    tag("fmt ");
    put(16, 4);
    put(3, 2); // IEEE float
    put(2, 2);
    put(44100, 4);
    put(44100 * 8, 4);
    put(8, 2);
    put(32, 2);
    tag("data");
    put(0xFFFFFFFF, 4);
    bytes.resize(bytes.size() + 4096 * 8);
    return bytes;
}

TEST_F(SamplesRenderCli, ARecordingTooLongForAPictureGetsNoneAndSaysSo) {
    const std::string wav = dir_.write("centuries.wav", rf64ClaimingCenturies());
    const std::string raw = dir_.file("centuries.bin");
    const std::string png = dir_.file("centuries.png");
    std::string out;
    EXPECT_EQ(ravlo("samples " + shellQuoted(wav) + " -o " + shellQuoted(raw), &out), 1) << out;
    // The limit is 134217727 * 512 frames, which at 44100 a second is about 1558265 seconds or
    // 432.9 hours. The file's 2^40 frames would need 2^31 blocks, some sixteen times as many.
    EXPECT_NE(out.find("too long for a sample picture, which holds at most 134217727 blocks of "
                       "512 frames (432.9 hours at 44100 Hz)"),
              std::string::npos)
        << out;
    EXPECT_FALSE(std::filesystem::exists(raw));
    for (const std::string mode : {"", " --threaded", " --device-bitmap"}) {
        EXPECT_EQ(ravlo("render " + shellQuoted(wav) + " -o " + shellQuoted(png) + mode, &out), 1)
            << out;
        EXPECT_NE(out.find("is too long for a sample picture"), std::string::npos) << mode << out;
        EXPECT_FALSE(std::filesystem::exists(png)) << mode;
    }
}

// The audio session checks the library's version before the command uses it.
TEST_F(SamplesRenderCli, SamplesRefusesAnotherLibraryVersion) {
    std::string out;
    // The variable has to stand before the program in the shell command, which ravlo() cannot do,
    // so run() is called directly. It is set for this one process only.
    EXPECT_EQ(run("LIBBASS_REPORT_VERSION=02040000 " + shellQuoted(RavloProgram()) + " samples " +
                      shellQuoted(audio_),
                  &out),
              1)
        << out;
    EXPECT_NE(out.find("the audio library is not version 2.3"), std::string::npos) << out;
    EXPECT_EQ(out.find("Length:"), std::string::npos) << out;
}

TEST_F(SamplesRenderCli, RenderWritesAPictureOfTheAskedSize) {
    const std::string png = dir_.file("wave.png");
    std::string out;
    ASSERT_EQ(ravlo("render " + shellQuoted(audio_) + " -o " + shellQuoted(png) +
                        " --width 200 --height 60 --aa 2 --left FF00FF00 --right FFFF0000",
                    &out),
              0)
        << out;
    const auto bytes = readFile(png);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(pngSize(bytes), std::make_pair(200u, 60u));
    // The same picture through the device bitmap and on a render thread.
    for (const std::string mode : {"--device-bitmap", "--threaded"}) {
        const std::string other = dir_.file("other.png");
        ASSERT_EQ(ravlo("render " + shellQuoted(audio_) + " -o " + shellQuoted(other) +
                            " --width 200 --height 60 --aa 2 --left FF00FF00 --right FFFF0000 " +
                            mode,
                        &out),
                  0)
            << mode << ": " << out;
        EXPECT_EQ(pngSize(readFile(other)), std::make_pair(200u, 60u)) << mode;
    }
}

TEST_F(SamplesRenderCli, RenderStatsTellWhereTheSamplesCameFrom) {
    // Samples are stored only into a tag the file already has; the sample
    // file's tag holds them already, so they go first.
    const std::string tagged = dir_.file("tagged.mp3");
    std::filesystem::copy_file(std::string(RAVLO_SOURCE_DIR) + "/samples/tagged.mp3", tagged);
    const std::string png = dir_.file("wave.png");
    std::string out;
    // With the SESC frame gone the first render has to decode the audio, and --store-in-tag puts
    // the samples back. The second render then finds them in the tag, so the order of the three
    // commands matters.
    ASSERT_EQ(ravlo("tag delete " + shellQuoted(tagged) + " SESC", &out), 0) << out;
    ASSERT_EQ(ravlo("render " + shellQuoted(tagged) + " -o " + shellQuoted(png) +
                        " --store-in-tag --stats",
                    &out, StandardError::discarded),
              0)
        << out;
    EXPECT_NE(out.find("samples: decoder\nstored in tag: yes\n"), std::string::npos) << out;
    ASSERT_EQ(
        ravlo("render " + shellQuoted(tagged) + " -o " + shellQuoted(png) + " --stats --threaded",
              &out, StandardError::discarded),
        0)
        << out;
    EXPECT_NE(out.find("samples: tag\nstored in tag: no\n"), std::string::npos) << out;
    EXPECT_NE(out.find("total ms: "), std::string::npos) << out;
}

TEST_F(SamplesRenderCli, RenderRefusesBadInput) {
    const std::string png = dir_.file("wave.png");
    struct Case {
        std::string args;
        int exitCode;
    };
    // A colour that is not hex and a missing -o are command-line errors, 2; an input file or an
    // output folder that does not exist is a failure of the work itself, 1.
    const std::vector<Case> cases = {
        {"render " + shellQuoted(audio_) + " -o " + shellQuoted(png) + " --left nothex", 2},
        {"render " + shellQuoted(audio_), 2},
        {"render " + shellQuoted(dir_.file("missing.wav")) + " -o " + shellQuoted(png), 1},
        {"render " + shellQuoted(audio_) + " -o " + shellQuoted(dir_.file("no/such/folder.png")),
         1},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(ravlo(c.args, &out), c.exitCode) << c.args << "\n" << out;
    }
    // The first and third cases name this path, and neither may leave a file there, not even an
    // empty one.
    EXPECT_FALSE(std::filesystem::exists(png));
}

// Hostile files end to end (what they may cost is bounded in the audio
// library's tests): leading tags whose compressed frames declare 256 MiB
// each give the untagged file's samples, and a gigabyte of zeros named like
// an MP3 (sparse: it takes no disk) is refused as no audio.
TEST_F(SamplesRenderCli, HostileFilesGiveTheAudiosSamplesOrAReason) {
    AudioRecipe recipe;
    recipe.format = AudioFormat::Mp3Cbr;
    recipe.seconds = 2.0;
    recipe.amplitude = 0.5;
    const std::vector<std::uint8_t> audio = readFile(AudioFixture(recipe).string());
    const std::string plain = dir_.write("plain.mp3", audio);
    std::vector<std::uint8_t> tagged = CompressedPrivTag("crafted", 2, (1u << 28) - 1, 1 << 20);
    tagged.insert(tagged.end(), audio.begin(), audio.end());
    const std::string bomb = dir_.write("bomb.mp3", tagged);
    std::string plainOut;
    std::string bombOut;
    ASSERT_EQ(ravlo("samples --hex " + shellQuoted(plain), &plainOut), 0) << plainOut;
    ASSERT_EQ(ravlo("samples --hex " + shellQuoted(bomb), &bombOut), 0) << bombOut;
    EXPECT_EQ(bombOut, plainOut);

    const std::string zeros = dir_.file("zeros.mp3");
    { std::ofstream(zeros, std::ios::binary); }
    std::filesystem::resize_file(zeros, std::uintmax_t{1} << 30);
    std::string out;
    EXPECT_EQ(ravlo("samples " + shellQuoted(zeros), &out), 1) << out;
    EXPECT_NE(out.find("not audio the decoders read"), std::string::npos) << out;
}
