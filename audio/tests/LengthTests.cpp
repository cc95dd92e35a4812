// Decoded lengths across formats, against ffmpeg's own decoder.

#include <gtest/gtest.h>

#include <cmath>

#include "ChannelReading.h"
#include "testsupport/AudioFixtures.h"

namespace ravlo::test {
namespace {

struct LengthCase {
    AudioFormat format;
    int channels;
    double seconds;
    bool exact; // otherwise within 0.5 %
};

std::string caseName(const ::testing::TestParamInfo<LengthCase>& info) {
    return FormatName(info.param.format) + "_" + std::to_string(info.param.channels) + "ch";
}

class DecodedLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(DecodedLength, PreScanEqualsWhatIsDecodedAndWhatFfmpegDecodes) {
    const LengthCase& c = GetParam();
    AudioRecipe recipe;
    recipe.format = c.format;
    recipe.channels = c.channels;
    recipe.seconds = c.seconds;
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

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodedLength,
    ::testing::Values(LengthCase{AudioFormat::WavPcm16, 2, 1.3, true},
                      LengthCase{AudioFormat::WavFloat, 1, 0.7, true},
                      LengthCase{AudioFormat::Aiff, 2, 1.1, true},
                      LengthCase{AudioFormat::Mp3Cbr, 2, 2.3, true},
                      LengthCase{AudioFormat::Mp3Cbr, 1, 1.7, true},
                      LengthCase{AudioFormat::Mp3Vbr, 2, 2.1, true},
                      LengthCase{AudioFormat::Mp3NoInfo, 2, 1.9, true},
                      LengthCase{AudioFormat::Mp2, 2, 1.5, true},
                      LengthCase{AudioFormat::Mp1, 2, 1.2, true},
                      LengthCase{AudioFormat::Flac, 2, 1.6, true},
                      LengthCase{AudioFormat::Flac, 6, 1.2, true},
                      LengthCase{AudioFormat::AacAdts, 2, 1.8, true},
                      LengthCase{AudioFormat::M4a, 2, 1.4, true},
                      LengthCase{AudioFormat::Vorbis, 2, 2.2, false},
                      LengthCase{AudioFormat::Opus, 2, 2.4, false}),
    caseName);

} // namespace
} // namespace ravlo::test
