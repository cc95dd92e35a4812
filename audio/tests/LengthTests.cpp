// SPDX-License-Identifier: MIT
//
// Decoded lengths across formats, against ffmpeg's own decoder.

#include "AdtsFrames.h"
#include "ChannelReading.h"
#include "Mp3InfoHeader.h"
#include "testsupport/AudioFixtures.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace ravlo::test {
namespace {

struct LengthCase {
    AudioFormat format;
    int channels;
    double seconds;
    bool exact; // otherwise within 0.5 %
    int rate = 44100;
};

std::string caseName(const ::testing::TestParamInfo<LengthCase>& info) {
    return FormatName(info.param.format) + "_" + std::to_string(info.param.channels) + "ch_" +
           std::to_string(info.param.rate);
}

class DecodedLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(DecodedLength, PreScanEqualsWhatIsDecodedAndWhatFfmpegDecodes) {
    const LengthCase& c = GetParam();
    AudioRecipe recipe;
    recipe.format = c.format;
    recipe.channels = c.channels;
    recipe.seconds = c.seconds;
    recipe.rate = c.rate;
    recipe.amplitude = 0.5;
    const auto path = AudioFixture(recipe);
    const std::int64_t oracleFrames = FfmpegDecodedFrames(path);
    ASSERT_GT(oracleFrames, 0);

    OpenChannel channel(OpenForDecoding(path.string()));
    ASSERT_NE(channel.get(), 0u);
    BASS_CHANNELINFO info{};
    ASSERT_TRUE(BASS_ChannelGetInfo(channel.get(), &info));
    const DWORD expectedChannels = c.channels == 1 ? 1 : 2;
    EXPECT_EQ(info.chans, expectedChannels);
    const std::int64_t frameBytes = 4 * static_cast<std::int64_t>(info.chans);

    const auto length = static_cast<std::int64_t>(BASS_ChannelGetLength(channel.get()));
    const auto decoded = static_cast<std::int64_t>(ReadAllFloats(channel.get()).size()) * 4;
    EXPECT_EQ(BASS_ChannelIsActive(channel.get()), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(static_cast<std::int64_t>(BASS_ChannelGetPosition(channel.get())), decoded);
    const std::int64_t oracle = oracleFrames * frameBytes;
    if (c.exact) {
        EXPECT_EQ(length, oracle);
        EXPECT_EQ(decoded, oracle);
    } else {
        EXPECT_NEAR(static_cast<double>(length), static_cast<double>(oracle), 0.005 * oracle);
        EXPECT_NEAR(static_cast<double>(decoded), static_cast<double>(oracle), 0.005 * oracle);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodedLength,
                         ::testing::Values(LengthCase{AudioFormat::WavPcm16, 2, 1.3, true},
                                           LengthCase{AudioFormat::WavFloat, 1, 0.7, true},
                                           LengthCase{AudioFormat::Aiff, 2, 1.1, true},
                                           LengthCase{AudioFormat::Mp3Cbr, 2, 2.3, true},
                                           LengthCase{AudioFormat::Mp3Cbr, 1, 1.7, true},
                                           LengthCase{AudioFormat::Mp3Vbr, 2, 2.1, true},
                                           LengthCase{AudioFormat::Mp3NoInfo, 2, 1.9, true},
                                           LengthCase{AudioFormat::Mp3Lavf, 2, 2.2, true},
                                           LengthCase{AudioFormat::Mp3LavfNoXing, 2, 2.2, true},
                                           // MPEG-2 Layer III: 576 samples a frame.
                                           LengthCase{AudioFormat::Mp3Cbr, 2, 2.0, true, 22050},
                                           LengthCase{AudioFormat::Mp3Vbr, 1, 1.3, true, 16000},
                                           LengthCase{AudioFormat::Mp2, 2, 1.5, true},
                                           LengthCase{AudioFormat::Mp1, 2, 1.2, true},
                                           LengthCase{AudioFormat::Flac, 2, 1.6, true},
                                           LengthCase{AudioFormat::Flac, 6, 1.2, true},
                                           LengthCase{AudioFormat::AacAdts, 2, 1.8, true},
                                           LengthCase{AudioFormat::M4a, 2, 1.4, true},
                                           LengthCase{AudioFormat::Vorbis, 2, 2.2, false},
                                           LengthCase{AudioFormat::Opus, 2, 2.4, false}),
                         caseName);

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int64_t channelFrames(const std::filesystem::path& path) {
    OpenChannel channel(OpenForDecoding(path.string()));
    BASS_CHANNELINFO info{};
    if (channel.get() == 0 || !BASS_ChannelGetInfo(channel.get(), &info)) {
        return -1;
    }
    return static_cast<std::int64_t>(BASS_ChannelGetLength(channel.get())) / (4 * info.chans);
}

// The info header is trusted only where it describes the whole file; a file
// without one, or one whose header was written for less than the file holds,
// is counted, and the length stays exact either way.
TEST(Mp3InfoHeader, GivesTheDecodedLengthOnlyWhereItDescribesTheFile) {
    AudioRecipe recipe;
    recipe.seconds = 1.7;
    recipe.amplitude = 0.5;
    for (AudioFormat format : {AudioFormat::Mp3Cbr, AudioFormat::Mp3Vbr, AudioFormat::Mp3Lavf,
                               AudioFormat::Mp3NoInfo, AudioFormat::Mp3LavfNoXing}) {
        SCOPED_TRACE(FormatName(format));
        recipe.format = format;
        const auto path = AudioFixture(recipe);
        const bool hasHeader =
            format != AudioFormat::Mp3NoInfo && format != AudioFormat::Mp3LavfNoXing;
        const auto fromHeader = audio::Mp3InfoLengthOfFile(path.string());
        ASSERT_EQ(fromHeader.has_value(), hasHeader);
        if (hasHeader) {
            EXPECT_EQ(*fromHeader, FfmpegDecodedFrames(path));
        }

        // Two copies end to end: the first header speaks for half the file.
        std::vector<std::uint8_t> twice = fileBytes(path);
        twice.insert(twice.end(), twice.begin(), twice.end());
        const auto joined = WriteFixtureFile("joined-" + FormatName(format) + ".mp3", twice);
        EXPECT_FALSE(audio::Mp3InfoLengthOfFile(joined.string()).has_value());
        // FFmpeg's muxer starts a file with an ID3v2 tag, which in the middle
        // of a stream is a packet the decoder rejects and the packet count
        // cannot tell from a frame (one frame too many: a looser upper bound).
        const bool startsWithTag =
            format == AudioFormat::Mp3Lavf || format == AudioFormat::Mp3LavfNoXing;
        if (!startsWithTag) {
            EXPECT_EQ(channelFrames(joined), FfmpegDecodedFrames(joined));
        }

        // An ID3v1 tag behind the audio is not part of it.
        std::vector<std::uint8_t> tagged = fileBytes(path);
        const std::vector<std::uint8_t> id3v1 = {'T', 'A', 'G'};
        tagged.insert(tagged.end(), id3v1.begin(), id3v1.end());
        tagged.resize(tagged.size() + 125, 0);
        const auto withId3v1 = WriteFixtureFile("id3v1-" + FormatName(format) + ".mp3", tagged);
        EXPECT_EQ(audio::Mp3InfoLengthOfFile(withId3v1.string()).has_value(), hasHeader);
        EXPECT_EQ(channelFrames(withId3v1), FfmpegDecodedFrames(withId3v1));
    }
}

// The header walk stands in for the packet count only on a clean chain of
// frames; anything else is left to the count.
TEST(AdtsFrames, CountsOnlyAWholeChainOfFrames) {
    AudioRecipe recipe;
    recipe.format = AudioFormat::AacAdts;
    recipe.seconds = 1.9;
    recipe.amplitude = 0.5;
    const auto path = AudioFixture(recipe);
    const std::vector<std::uint8_t> bytes = fileBytes(path);
    const std::int64_t decoded = FfmpegDecodedFrames(path);
    ASSERT_EQ(audio::CountAdtsFrames(path.string()), decoded / 1024);
    ASSERT_EQ(decoded % 1024, 0);

    // An ID3v2 tag in front (20 bytes of frame data) is skipped, as FFmpeg skips it.
    std::vector<std::uint8_t> tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
    tagged.resize(30, 0);
    tagged.insert(tagged.end(), bytes.begin(), bytes.end());
    const auto withTag = WriteFixtureFile("tagged.aac", tagged);
    EXPECT_EQ(audio::CountAdtsFrames(withTag.string()), decoded / 1024);
    EXPECT_EQ(channelFrames(withTag), FfmpegDecodedFrames(withTag));

    std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 100);
    EXPECT_FALSE(audio::CountAdtsFrames(WriteFixtureFile("cut.aac", cut).string()).has_value());
    std::vector<std::uint8_t> trailing = bytes;
    trailing.resize(trailing.size() + 128, 'x');
    EXPECT_FALSE(
        audio::CountAdtsFrames(WriteFixtureFile("trailing.aac", trailing).string()).has_value());
    std::vector<std::uint8_t> damaged = bytes;
    damaged[0] = 0; // the first sync word
    EXPECT_FALSE(
        audio::CountAdtsFrames(WriteFixtureFile("damaged.aac", damaged).string()).has_value());
}

} // namespace
} // namespace ravlo::test
