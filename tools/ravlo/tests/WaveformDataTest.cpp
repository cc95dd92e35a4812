// SPDX-License-Identifier: MIT
//
// Waveform data for web players: the writer's exact bytes, and `ravlo
// samples --format dat|json` against the levels `ravlo samples` writes raw.

#include "commands/WaveformData.h"

#include "testsupport/AudioFixtures.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ravlo::test;
using ravlo::cli::WaveformDataJson;
using ravlo::cli::WriteWaveformDat;

namespace {

// Checks waveform data at two levels. The first tests hand small level caches straight to the
// writers and compare the complete output with bytes and JSON written out by hand. The others run
// the built program on generated audio and read its files back with the little-endian helpers, at
// fixed offsets in a 24-byte header and the data after it. There the raw output of the same
// command, or the clip's known duration, serves as the reference.
const std::string kRavlo = std::string(RAVLO_BINARY_DIR) + "/bin/ravlo";

// Stream buffer iterators skip no whitespace, so the bytes arrive unchanged. A file that cannot be
// opened gives an empty vector, which is why callers check the size before they index.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The caller makes sure that four bytes are there. The top byte is cast first because it would
// otherwise be shifted as a signed int, into the sign bit from 0x80 on. Bytes 80 BB 00 00 give 128
// + 187 * 256 = 48000.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The cast brings back the sign: 80 FF is 0xFF80, or 65408 unsigned, and becomes -128.
std::int16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

// A 16-bit peak is the level times 128, written negated as the minimum and then as it is: 255
// gives -32640 and 32640. Five levels make two whole left and right pairs.
TEST(WaveformData, DatBytesAreLittleEndianMinThenMaxPerChannel) {
    // Levels 0, 255 | 1, 128, and a final unpaired byte that is left out.
    const TSampleCache cache{0, 255, 1, 128, 9};
    std::ostringstream out;
    WriteWaveformDat(out, cache, 48000);
    const std::string s = out.str();
    // Copied into unsigned bytes so that values from 0x80 up compare equal whether or not char is
    // signed.
    const std::vector<std::uint8_t> got(s.begin(), s.end());
    const std::vector<std::uint8_t> expected{
        2,    0,    0,    0,    // version
        0,    0,    0,    0,    // flags: 16-bit
        0x80, 0xBB, 0,    0,    // 48000 Hz
        0,    2,    0,    0,    // 512 samples per pixel
        2,    0,    0,    0,    // 2 indexes
        2,    0,    0,    0,    // 2 channels
        0,    0,    0,    0,    // index 0 left: -0, 0
        0x80, 0x80, 0x80, 0x7F, // index 0 right: -32640, 32640
        0x80, 0xFF, 0x80, 0x00, // index 1 left: -128, 128
        0x00, 0xC0, 0x00, 0x40, // index 1 right: -16384, 16384
    };
    EXPECT_EQ(got, expected);

    const auto json = WaveformDataJson(cache, 48000);
    // Comparing the dumped text also fixes the order of the keys, which is not alphabetical, so
    // the JSON type must keep insertion order.
    EXPECT_EQ(json.dump(),
              R"({"version":2,"channels":2,"sample_rate":48000,"samples_per_pixel":512,)"
              R"("bits":16,"length":2,"data":[0,0,-32640,32640,-128,128,-16384,16384]})");

    // No levels still give a complete header, with no data after it.
    std::ostringstream empty;
    WriteWaveformDat(empty, {}, 44100);
    EXPECT_EQ(empty.str().size(), 24u);
}

// Halving drops the remainder: 255 gives 127, 128 gives 64 and 1 gives 0. The largest value, 127,
// still fits a signed byte with its negative, 0x81.
TEST(WaveformData, EightBitValuesAreHalfTheLevelAndTheHeaderSaysSo) {
    const TSampleCache cache{0, 255, 1, 128};
    // The format sets all three values, where passing a bare rate above gave 16 bits and 512
    // samples per pixel.
    const ravlo::cli::WaveformDataFormat format{
        .sampleRate = 8000, .samplesPerPixel = 1, .bits = 8};
    std::ostringstream out;
    WriteWaveformDat(out, cache, format);
    const std::string s = out.str();
    const std::vector<std::uint8_t> got(s.begin(), s.end());
    const std::vector<std::uint8_t> expected{
        2,    0,    0, 0, // version
        1,    0,    0, 0, // flags: 8-bit
        0x40, 0x1F, 0, 0, // 8000 Hz
        1,    0,    0, 0, // 1 sample per pixel
        2,    0,    0, 0, // 2 indexes
        2,    0,    0, 0, // 2 channels
        0,    0,          // index 0 left: 0, 0
        0x81, 0x7F,       // index 0 right: -127, 127
        0,    0,          // index 1 left: level 1 gives 0
        0xC0, 0x40,       // index 1 right: -64, 64
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(WaveformDataJson(cache, format).dump(),
              R"({"version":2,"channels":2,"sample_rate":8000,"samples_per_pixel":1,)"
              R"("bits":8,"length":2,"data":[0,0,-127,127,0,0,-64,64]})");
}

// Runs the real program, with an output folder named after the test so that equal file names in
// different tests do not clash.
class WaveformDataCli : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing program skips the test instead of failing it, so the writer tests above can
        // still run alone.
        if (!fs::exists(kRavlo))
            GTEST_SKIP() << "ravlo is not built";
        dir_ = FixtureDir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir_);
    }
    // The tests take true for a run that succeeded and false for one that was refused or failed.
    bool samples(const std::vector<std::string>& args) {
        std::vector<std::string> argv{kRavlo, "samples"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv);
    }
    fs::path dir_;
};

// What a page reads from either file must be the raw picture's levels, at
// the file's own rate, for stereo and mono input alike.
TEST_F(WaveformDataCli, DatAndJsonHoldTheHeaderAndTheRawLevels) {
    struct Case {
        AudioFormat format;
        int channels;
        int rate;
    };
    // The second case is mono, yet the checks below expect two channels from both.
    for (const Case& c : {Case{AudioFormat::Mp3Cbr, 2, 48000}, Case{AudioFormat::Flac, 1, 22050}}) {
        SCOPED_TRACE(FormatName(c.format));
        AudioRecipe recipe;
        recipe.format = c.format;
        recipe.signal = Signal::Noise;
        recipe.channels = c.channels;
        recipe.rate = c.rate;
        recipe.seconds = 3.0;
        recipe.amplitude = 0.4;
        const fs::path audio = AudioFixture(recipe);
        const fs::path raw = dir_ / "raw.bin";
        const fs::path dat = dir_ / "out.dat";
        const fs::path json = dir_ / "out.json";
        ASSERT_TRUE(samples({audio.string(), "-o", raw.string()}));
        // 16 bits must be asked for, as the default is 8. The JSON run uses `--out` where the
        // others use `-o`, so both spellings are exercised.
        ASSERT_TRUE(
            samples({audio.string(), "--format", "dat", "--bits", "16", "-o", dat.string()}));
        ASSERT_TRUE(
            samples({audio.string(), "--format", "json", "--bits", "16", "--out", json.string()}));
        const std::vector<std::uint8_t> levels = readBytes(raw);
        // Without this, an empty raw file would let the comparison loop pass without comparing
        // anything.
        ASSERT_GT(levels.size(), 100u);
        // The raw file has one byte per channel, so two bytes make one index.
        const std::size_t length = levels.size() / 2;

        const std::vector<std::uint8_t> d = readBytes(dat);
        // Per index: two channels, two values each, two bytes per value. The loop below relies on
        // this size to stay inside the data.
        ASSERT_EQ(d.size(), 24 + length * 2 * 2 * 2);
        EXPECT_EQ(le32(d, 0), 2u);
        EXPECT_EQ(le32(d, 4), 0u);
        EXPECT_EQ(le32(d, 8), static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(le32(d, 12), 512u);
        EXPECT_EQ(le32(d, 16), length);
        EXPECT_EQ(le32(d, 20), 2u);

        std::ifstream in(json);
        const auto j = nlohmann::json::parse(in);
        EXPECT_EQ(j["version"], 2);
        EXPECT_EQ(j["channels"], 2);
        EXPECT_EQ(j["sample_rate"], c.rate);
        EXPECT_EQ(j["samples_per_pixel"], 512);
        EXPECT_EQ(j["bits"], 16);
        EXPECT_EQ(j["length"], length);
        ASSERT_EQ(j["data"].size(), length * 4);

        // Differences are counted and checked once, so a broken run gives one failure instead of
        // thousands.
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < length * 2; ++i) {
            const int peak = levels[i] * 128;
            // Each raw level becomes a minimum and a maximum of two bytes each. Level 3, the right
            // channel of index 1, is at 24 + 12 = 36, and at elements 6 and 7 of the JSON data.
            const std::size_t at = 24 + i * 4;
            mismatches += le16(d, at) != -peak || le16(d, at + 2) != peak;
            mismatches += j["data"][2 * i] != -peak || j["data"][2 * i + 1] != peak;
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

// The header's samples per pixel and rate give the file's duration in a
// player: a clip too short for spectra has a level pair per frame.
TEST_F(WaveformDataCli, DatStatesTheDurationTheLevelsCover) {
    struct Case {
        double seconds;
        int channels;
        int rate;
        std::uint32_t samplesPerPixel;
    };
    // In frames these are 6615, 12000, 132300 and 22050: the first two get one sample per pixel,
    // the longer ones 512.
    for (const Case& c : {Case{0.15, 2, 44100, 1}, Case{1.5, 1, 8000, 1}, Case{3.0, 2, 44100, 512},
                          Case{0.5, 1, 44100, 512}}) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.rate));
        AudioRecipe recipe;
        recipe.format = AudioFormat::WavPcm16;
        recipe.channels = c.channels;
        recipe.rate = c.rate;
        recipe.seconds = c.seconds;
        recipe.amplitude = 0.5;
        const fs::path audio = AudioFixture(recipe);
        const fs::path dat = dir_ / "clip.dat";
        ASSERT_TRUE(samples({audio.string(), "--format", "dat", "-o", dat.string()}));
        const std::vector<std::uint8_t> d = readBytes(dat);
        ASSERT_GE(d.size(), 24u);
        EXPECT_EQ(le32(d, 4), 1u); // 8-bit by default
        EXPECT_EQ(le32(d, 12), c.samplesPerPixel);
        // Indexes times samples per pixel is the number of frames covered. The cast makes this
        // floating-point, so the division by the rate keeps its fraction.
        const double duration = static_cast<double>(le32(d, 16)) * le32(d, 12) / le32(d, 8);
        // Allows one 512-sample step, as the last one may be partly filled, plus 10 ms: about
        // 0.022 s at 44100 Hz and 0.074 s at 8000 Hz.
        EXPECT_NEAR(duration, c.seconds, 512.0 / c.rate + 0.01);
        // Four bytes per index: two channels with two one-byte values each.
        EXPECT_EQ(d.size(), 24 + le32(d, 16) * 4);
    }
}

TEST_F(WaveformDataCli, AFileWithoutSamplesWritesNothingAndKeepsTheOldOutput) {
    const fs::path notAudio =
        WriteFixtureFile("not-audio.mp3", std::vector<std::uint8_t>(5000, 'x'));
    const fs::path out = dir_ / "kept.json";
    // The temporary stream closes at the end of this statement, so "old" is on disk before the
    // program starts.
    std::ofstream(out) << "old";
    EXPECT_FALSE(samples({notAudio.string(), "--format", "json", "-o", out.string()}));
    EXPECT_EQ(readBytes(out), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // A failed run must not leave its partial file next to the kept output either.
    EXPECT_FALSE(fs::exists(dir_ / "kept.json.partial"));
    // A data format without a file to write is a usage error.
    EXPECT_FALSE(samples({notAudio.string(), "--format", "dat"}));
}

} // namespace
