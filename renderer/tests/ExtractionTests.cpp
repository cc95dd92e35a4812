// SPDX-License-Identifier: MIT
//
// ExtractSamples on real files through the bound library.

#include "ChannelReading.h"
#include "renderer/BASSSampler.h"
#include "renderer/Ravlo.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/ModWriter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <numbers>

namespace ravlo::test {
namespace {

namespace fs = std::filesystem;

// ExtractSamples reports only through the cache, so an empty result here stands for failure.
TSampleCache extract(const fs::path& path) {
    TSampleCache cache;
    ExtractSamples(path.string(), cache);
    return cache;
}

// Rounds up, because a last block that is only partly filled still gets its pair: 88200 frames are
// 172 whole blocks and 136 frames more, which makes 173.
std::size_t spectrumBlocks(std::int64_t frames) {
    return static_cast<std::size_t>((frames + 511) / 512);
}

// Tests that need an exact length pass 0 seconds and set the frame count on the result.
AudioRecipe recipe(AudioFormat format, Signal signal, double seconds, int channels = 2,
                   double amplitude = 1.0) {
    AudioRecipe s;
    s.format = format;
    s.signal = signal;
    s.seconds = seconds;
    s.channels = channels;
    s.amplitude = amplitude;
    return s;
}

class SilenceByFormat : public ::testing::TestWithParam<AudioFormat> {};

TEST_P(SilenceByFormat, GivesLevelZeroForEveryBlock) {
    const auto path = AudioFixture(recipe(GetParam(), Signal::Silence, 1.5));
    QWORD length = 0;
    {
        // The length comes from the library, since lossy encoders pad the signal and 1.5 seconds
        // need not come back as exactly that many frames. The inner scope ends this channel before
        // extract opens the file again.
        OpenChannel channel(OpenForDecoding(path.string()));
        length = BASS_ChannelGetLength(channel.get());
    }
    const TSampleCache cache = extract(path);
    // A decoded frame is 8 bytes, two channels of 4-byte floats, and each block of 512 frames adds
    // a left and a right byte.
    EXPECT_EQ(cache.size(), 2 * spectrumBlocks(static_cast<std::int64_t>(length / 8)));
    EXPECT_TRUE(std::all_of(cache.begin(), cache.end(), [](std::uint8_t v) { return v == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Formats, SilenceByFormat,
                         ::testing::Values(AudioFormat::WavPcm16, AudioFormat::Mp3Cbr,
                                           AudioFormat::Flac, AudioFormat::AacAdts,
                                           AudioFormat::Mp1),
                         [](const auto& p) { return FormatName(p.param); });

// 16 times the sum of a full-scale 1 kHz sine's 256 magnitudes, computed
// with a plain DFT of the generated signal: about 191.
int referenceSineLevel(std::size_t block) {
    double sum = 0.0;
    for (std::size_t k = 0; k < 256; ++k) {
        double re = 0.0;
        double im = 0.0;
        for (std::size_t n = 0; n < 512; ++n) {
            // Time runs on from block to block, so each block starts at its own phase of the sine,
            // as it does in the file.
            const double t = static_cast<double>(block * 512 + n) / 44100.0;
            // A Hann window over a period of 512: the divisor is the block length, not the length
            // less one.
            const double w =
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / 512.0);
            // The sine is rounded to float first, as the samples in a float file are, and only
            // then windowed in double.
            const double x = w * static_cast<double>(static_cast<float>(
                                     std::sin(2.0 * std::numbers::pi * 1000.0 * t)));
            const double angle = 2.0 * std::numbers::pi * static_cast<double>(k * n) / 512.0;
            re += x * std::cos(angle);
            im -= x * std::sin(angle);
        }
        // Bins 0 to 255 are summed, so the one at half the sample rate is left out. Dividing by
        // the root of 512 scales the transform.
        sum += std::hypot(re, im) / std::sqrt(512.0);
    }
    // The cast drops the fraction. A sum just either side of a whole number can therefore land one
    // level apart, which the tolerance of 1 in the test allows for.
    return static_cast<int>(16.0 * sum);
}

TEST(SineLevels, FullScaleSineGivesTheExpectedConstantLevel) {
    const TSampleCache cache =
        extract(AudioFixture(recipe(AudioFormat::WavFloat, Signal::Sine, 2.0)));
    const std::size_t blocks = spectrumBlocks(88200);
    ASSERT_EQ(cache.size(), 2 * blocks);
    // 171 is the last whole block of 88200 frames; block 172 holds only 136 frames and would read
    // lower.
    for (std::size_t b : {0u, 1u, 50u, 171u}) {
        const int expected = referenceSineLevel(b);
        EXPECT_NEAR(cache[2 * b], expected, 1) << "block " << b;
        EXPECT_NEAR(cache[2 * b + 1], expected, 1) << "block " << b;
    }
    // Every whole block of a steady tone gives the same level.
    const auto [lo, hi] = std::minmax_element(cache.begin(), cache.end() - 2);
    // The range above stops two bytes early to leave out the pair of the partly filled last block.
    // The sine's phase differs between blocks, hence the spread of one level.
    EXPECT_GE(*lo, 189);
    EXPECT_LE(*hi, 192);
    EXPECT_LE(*hi - *lo, 1);
}

TEST(SineLevels, LossyFormatsLandNearTheSameLevel) {
    for (AudioFormat format : {AudioFormat::Mp3Cbr, AudioFormat::Flac, AudioFormat::M4a,
                               AudioFormat::Vorbis, AudioFormat::Opus}) {
        const TSampleCache cache = extract(AudioFixture(recipe(format, Signal::Sine, 2.0, 2, 0.9)));
        // Also keeps the loop below sound: size() is unsigned, and subtracting 20 from a smaller
        // size would wrap to a huge bound.
        ASSERT_GT(cache.size(), 40u) << FormatName(format);
        // Skip the encoders' fade-in and fade-out blocks.
        for (std::size_t i = 20; i < cache.size() - 20; ++i) {
            // Below the cap the level grows in proportion to the amplitude, so 0.9 of full scale
            // should give about 172. The margin of 15 leaves room for what lossy coding changes.
            ASSERT_NEAR(cache[i], 0.9 * 191, 15) << FormatName(format) << " byte " << i;
        }
    }
}

TEST(SineLevels, MonoGivesEqualLeftAndRight) {
    for (AudioFormat format : {AudioFormat::WavFloat, AudioFormat::Mp3Cbr}) {
        const TSampleCache cache = extract(AudioFixture(recipe(format, Signal::Sine, 1.0, 1, 0.5)));
        ASSERT_GT(cache.size(), 20u);
        std::size_t nonZero = 0;
        for (std::size_t i = 0; i + 1 < cache.size(); i += 2) {
            ASSERT_EQ(cache[i], cache[i + 1]) << FormatName(format) << " pair " << i / 2;
            nonZero += cache[i] > 0;
        }
        // The cache holds size / 2 pairs, so this asks for more than half of them to be non-zero.
        // Without it a silent result would pass the comparison of left and right.
        EXPECT_GT(nonZero, cache.size() / 4);
    }
}

TEST(SineLevels, VeryLoudInputCapsAt255) {
    // Noise spreads over all the bins, so their sum goes far beyond what a byte holds; the level
    // has to stop at 255 and not wrap around.
    const TSampleCache cache =
        extract(AudioFixture(recipe(AudioFormat::WavPcm16, Signal::Noise, 1.0)));
    ASSERT_EQ(cache.size(), 2 * spectrumBlocks(44100));
    // The last pair is left out because its block has only 68 of its 512 frames.
    EXPECT_TRUE(
        std::all_of(cache.begin(), cache.end() - 2, [](std::uint8_t v) { return v == 255; }));
}

// frames counts per channel, and expectedBytes is the size of the finished cache, two bytes to a
// pair even for mono.
struct ModeCase {
    int channels;
    std::int64_t frames;
    std::size_t expectedBytes;
};

class ModeSwitch : public ::testing::TestWithParam<ModeCase> {};

// 64000 decoded bytes: 8000 stereo or 16000 mono float frames.
TEST_P(ModeSwitch, ShortModeBelow64000DecodedBytes) {
    AudioRecipe s = recipe(AudioFormat::WavFloat, Signal::Sine, 0, GetParam().channels, 0.5);
    s.frames = GetParam().frames;
    EXPECT_EQ(extract(AudioFixture(s)).size(), GetParam().expectedBytes);
}

// The cases sit on both sides of the limit. 7999 stereo frames are 63992 bytes and give 15998
// cache bytes; one frame more makes 64000 bytes and gives only 32. A mono frame is half as large,
// so the switch comes at twice as many frames.
INSTANTIATE_TEST_SUITE_P(Lengths, ModeSwitch,
                         ::testing::Values(ModeCase{2, 7999, 2 * 7999}, // short: a pair per frame
                                           ModeCase{2, 8000, 2 * 16}, // spectrum: a pair per block
                                           ModeCase{1, 15999, 2 * 15999},
                                           ModeCase{1, 16000, 2 * 32}));

TEST(ShortMode, NegativeHalfWavesCountByMagnitude) {
    // 441 Hz at 44.1 kHz: the wave repeats every 100 frames, inverted after 50.
    AudioRecipe s = recipe(AudioFormat::WavFloat, Signal::Sine, 0, 2, 1.0);
    // 2000 stereo frames decode to 16000 bytes, well inside short mode, so each frame has a pair
    // of its own and the cache holds 4000 bytes.
    s.frames = 2000;
    s.frequency = 441.0;
    const TSampleCache cache = extract(AudioFixture(s));
    ASSERT_EQ(cache.size(), 4000u);
    // In short mode a full-scale sample stands at level 100, not at 255.
    EXPECT_NEAR(*std::max_element(cache.begin(), cache.end()), 100, 1);
    // Frames 50 apart have opposite signs and equal size, so they agree only if the sign is
    // dropped. The highest byte read is 2 * (1899 + 50) = 3898, inside the 4000 checked above.
    for (std::size_t frame = 10; frame < 1900; ++frame) {
        // Truncation before and after smoothing may each differ by one.
        ASSERT_NEAR(cache[2 * frame], cache[2 * (frame + 50)], 2) << frame;
    }
}

TEST(BadInput, GivesAnEmptyCacheWithoutACrash) {
    const fs::path mp3 = AudioFixture(recipe(AudioFormat::Mp3Cbr, Signal::Sine, 1.0));
    std::vector<std::uint8_t> mp3Bytes(fs::file_size(mp3));
    std::ifstream(mp3, std::ios::binary)
        .read(reinterpret_cast<char*>(mp3Bytes.data()),
              static_cast<std::streamsize>(mp3Bytes.size()));
    const std::string text = "This is not an audio file.\nJust some words.\n";
    // The same text goes in under two names, so an audio extension alone must not make it pass,
    // and the directory is a path that exists but is no file.
    const std::vector<fs::path> inputs{
        "",
        FixtureDir() / "missing.mp3",
        FixtureDir(),
        WriteFixtureFile("notes.txt", std::vector<std::uint8_t>(text.begin(), text.end())),
        WriteFixtureFile("text-named.mp3", std::vector<std::uint8_t>(text.begin(), text.end())),
        WriteFixtureFile("empty.mp3", {}),
        WriteFixtureFile("truncated.mp3",
                         std::vector<std::uint8_t>(mp3Bytes.begin(), mp3Bytes.begin() + 100)),
    };
    for (const auto& input : inputs) {
        // Starts with two bytes in it: a failed extraction has to empty the cache, not just leave
        // it as it was.
        TSampleCache cache{9, 9};
        ExtractSamples(input.string(), cache);
        EXPECT_TRUE(cache.empty()) << input;
    }
}

TEST(BadInput, MP3CutInTheMiddleGivesTheLevelsOfWhatIsThere) {
    const fs::path mp3 = AudioFixture(recipe(AudioFormat::Mp3Vbr, Signal::Noise, 3.0, 2, 0.3));
    std::vector<std::uint8_t> bytes(fs::file_size(mp3));
    std::ifstream(mp3, std::ios::binary)
        .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The cut is made by byte count, without regard to where an MP3 frame ends, so the last frame
    // may be incomplete.
    bytes.resize(bytes.size() / 2 + 37);
    const TSampleCache whole = extract(mp3);
    const TSampleCache cut = extract(WriteFixtureFile("cut.mp3", bytes));
    // Fatal, because the comparison below reads 40 bytes from the start of both caches.
    ASSERT_GT(cut.size(), 40u);
    EXPECT_LT(cut.size(), whole.size());
    // The first 20 blocks come from the same bytes in both files, so the missing end must not
    // change them.
    EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + 40, whole.begin()));
}

TEST(Surround, FiveOneExtractsToStereoLevels) {
    const auto path = AudioFixture(recipe(AudioFormat::Flac, Signal::Sine, 2.0, 6, 1.0));
    const TSampleCache cache = extract(path);
    // Two bytes per block, 346 in all, although the file has six channels.
    ASSERT_EQ(cache.size(), 2 * spectrumBlocks(88200));
    // Bytes 20 and 21 are the left and right levels of block 10, well past the start.
    EXPECT_GT(cache[20], 0);
    EXPECT_GT(cache[21], 0);
}

TEST(Modules, TrackerModuleEndsAtItsBackwardJump) {
    const auto path = WriteFixtureFile("song.mod", MakeTrackerModule());
    OpenChannel channel(BASS_MusicLoad(0, path.c_str(), 0, 0, kMusicFlags, 0));
    ASSERT_NE(channel.get(), 0u);
    BASS_CHANNELINFO info{};
    ASSERT_TRUE(BASS_ChannelGetInfo(channel.get(), &info));
    EXPECT_EQ(info.chans, 2u);
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(info.ctype, BASS_CTYPE_MUSIC);
    const QWORD length = BASS_ChannelGetLength(channel.get());
    // The length is in bytes at 8 to a frame, so the margin is 64 frames.
    EXPECT_NEAR(static_cast<double>(length), kModSongSeconds * 44100 * 8, 8 * 64);
    const std::vector<float> all = ReadAllFloats(channel.get());
    // Reading has to end by itself exactly where the stated length says. A player that followed
    // the backward jump would go on past it.
    EXPECT_EQ(all.size() * 4, length);
    EXPECT_GT(*std::max_element(all.begin(), all.end()), 0.05f);

    // The cache is filled through a second opening of the file while the channel above still
    // exists.
    const TSampleCache cache = extract(path);
    EXPECT_EQ(cache.size(), 2 * spectrumBlocks(static_cast<std::int64_t>(length / 8)));
    EXPECT_GT(cache[10], 0);
    EXPECT_GT(cache[11], 0);
}

TEST(Modules, StreamsAreNoModules) {
    for (AudioFormat format : {AudioFormat::WavPcm16, AudioFormat::Mp3Cbr, AudioFormat::Flac,
                               AudioFormat::Mp1, AudioFormat::M4a}) {
        const auto path = AudioFixture(recipe(format, Signal::Sine, 0.5));
        // A handle of 0 is the library's refusal. The flags are those with which the tracker
        // module above loads, so only the file's content makes the difference.
        EXPECT_EQ(BASS_MusicLoad(0, path.c_str(), 0, 0, kMusicFlags, 0), 0u) << FormatName(format);
    }
}

TEST(Determinism, SameFileSameCacheAlsoFromSeveralThreads) {
    std::vector<fs::path> files;
    for (AudioFormat format :
         {AudioFormat::Mp3Vbr, AudioFormat::Flac, AudioFormat::AacAdts, AudioFormat::Opus}) {
        files.push_back(AudioFixture(recipe(format, Signal::Noise, 2.0, 2, 0.4)));
    }
    files.push_back(WriteFixtureFile("threads.mod", MakeTrackerModule()));
    // These results, taken one after another on this thread, are what the parallel runs are
    // compared with.
    std::vector<TSampleCache> sequential;
    for (const auto& f : files) {
        sequential.push_back(extract(f));
    }
    std::vector<std::future<TSampleCache>> parallel;
    // Two rounds, so that two threads can be decoding the same file at once as well as different
    // ones.
    for (int round = 0; round < 2; ++round) {
        for (const auto& f : files) {
            // The launch policy forces a thread for each call; the default one may put the work
            // off until get() and run it in sequence. The path is captured by copy, so no task
            // depends on the loop variable.
            parallel.push_back(std::async(std::launch::async, [f] { return extract(f); }));
        }
    }
    for (std::size_t i = 0; i < parallel.size(); ++i) {
        // Results were queued in file order, round after round, so the remainder finds the file:
        // with five files, result 7 belongs to file 2.
        EXPECT_EQ(parallel[i].get(), sequential[i % files.size()]) << files[i % files.size()];
    }
}

} // namespace
} // namespace ravlo::test

namespace ravlo::test {
namespace {

TEST(Binding, FollowsTheLibrarysDevice) {
    // Takes away the device that the test environment started for the whole program. The checks up
    // to the next BASS_Init are not fatal, so a failure among them still reaches the line that
    // brings it back.
    EXPECT_TRUE(BASS_Stop());
    EXPECT_TRUE(BASS_Free());
    BindBassFunctions();
    // BassLoaded was true from the binding at program start; binding again without a device has to
    // clear it.
    EXPECT_FALSE(BassLoaded) << "no current device";
    // Later tests need the device and the binding again, as does the environment when it shuts the
    // library down.
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    BindBassFunctions();
    EXPECT_TRUE(BassLoaded);
    EXPECT_EQ(BassFunctions.BASS_ChannelGetData, &BASS_ChannelGetData)
        << "bound to the loaded library";
}

} // namespace
} // namespace ravlo::test
