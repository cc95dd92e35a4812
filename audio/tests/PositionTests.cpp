// SPDX-License-Identifier: MIT
//
// Positioning a decoding channel: what follows a position is exactly what a
// decode from the start gives from there on, format by format.

#include "ChannelReading.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/ModWriter.h"

#include <cstring>
#include <gtest/gtest.h>

namespace ravlo::test {
namespace {

// Decodes each fixture once from start to end, then reopens it for a set of target frames,
// positions there and compares the remainder bit for bit with the matching tail of the full
// decode. The case table names the format and whether the channel should report quick seeking; one
// row swaps the audio recipe for a tracker module. A separate test covers refused positions and
// the exact end. Targets are counted in frames, and become bytes for the library and float indices
// for the comparison.
struct PositionCase {
    std::string name;
    AudioFormat format;
    int channels;
    // Whether positioning decodes only a short stretch before the position;
    // otherwise it decodes from the start (the decoder's state never
    // becomes a decode from the start's again).
    bool quick;
    // When set, fixtureOf ignores format and channels and writes a module, so those two fields are
    // mere filler in that row.
    bool module = false;
};

std::filesystem::path fixtureOf(const PositionCase& c) {
    if (c.module) {
        return WriteFixtureFile("position.mod", MakeTrackerModule());
    }
    AudioRecipe recipe;
    recipe.format = c.format;
    recipe.channels = c.channels;
    recipe.signal = Signal::Noise; // every band busy, so every decoder tool is used
    recipe.amplitude = 0.4;
    // At 44100 Hz this gives about 264600 frames, well over the 100,000 the test insists on.
    recipe.seconds = 6.0;
    return AudioFixture(recipe);
}

class Position : public ::testing::TestWithParam<PositionCase> {};

TEST_P(Position, WhatFollowsIsWhatADecodeFromTheStartGives) {
    const PositionCase& c = GetParam();
    const auto path = fixtureOf(c).string();
    std::vector<float> whole;
    DWORD chans = 0;
    {
        OpenChannel channel(OpenForDecoding(path));
        ASSERT_NE(channel.get(), 0u);
        BASS_CHANNELINFO info{};
        ASSERT_TRUE(BASS_ChannelGetInfo(channel.get(), &info));
        chans = info.chans;
        // Checked both ways: a format that starts or stops reporting quick seeking fails until its
        // row is changed.
        EXPECT_EQ((info.flags & BASS_INFO_QUICKSEEK) != 0, c.quick);
        whole = ReadAllFloats(channel.get());
    }
    const auto frames = static_cast<std::int64_t>(whole.size() / chans);
    // Keeps the fixed targets, the largest being 51201, inside the file and the ones counted back
    // from the end well clear of the start.
    ASSERT_GT(frames, 100'000);
    // Inside the first packets, on and off block and packet edges, deep
    // inside, near and at the end.
    const std::int64_t targets[] = {
        1, 511, 512 * 100, 512 * 100 + 1, frames / 2 + 3, frames - 1000, frames - 1, frames};
    for (const std::int64_t target : targets) {
        SCOPED_TRACE("frame " + std::to_string(target));
        // A fresh channel for each target, so no decoder state is carried over from the previous
        // one.
        OpenChannel channel(OpenForDecoding(path));
        // Four bytes per float sample: frame 511 in stereo is byte 511 * 4 * 2 = 4088.
        ASSERT_TRUE(BASS_ChannelSetPosition(channel.get(), static_cast<QWORD>(target) * 4 * chans,
                                            BASS_POS_BYTE));
        EXPECT_EQ(BASS_ChannelGetPosition(channel.get()), static_cast<QWORD>(target) * 4 * chans);
        // The size is a whole number of frames but one more than a round count: 4104 bytes in
        // stereo are 513 frames, so reads drift across 512-frame edges.
        const std::vector<float> rest = ReadAllFloats(channel.get(), 4096 + 4 * chans);
        const std::size_t offset = static_cast<std::size_t>(target) * chans;
        ASSERT_EQ(rest.size(), whole.size() - offset);
        // For the target at the very end nothing is left, and the size check above has already
        // settled that case.
        if (!rest.empty()) {
            // No tolerance: a single differing bit in one sample fails the case.
            EXPECT_EQ(std::memcmp(rest.data(), whole.data() + offset, rest.size() * sizeof(float)),
                      0);
        }
    }
}

// Names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
const PositionCase kCases[] = {
    {"Mp3Cbr_JointStereo", AudioFormat::Mp3Cbr, 2, true},
    {"Mp3Cbr_Mono", AudioFormat::Mp3Cbr, 1, true},
    {"Mp3Vbr_InfoHeader", AudioFormat::Mp3Vbr, 2, true},
    {"Mp3_NoInfoHeader", AudioFormat::Mp3NoInfo, 2, true},
    {"Mp3Lavf", AudioFormat::Mp3Lavf, 2, true},
    {"Mp2", AudioFormat::Mp2, 2, false},
    {"Mp1", AudioFormat::Mp1, 2, false},
    {"Flac16", AudioFormat::Flac, 2, true},
    {"Flac24", AudioFormat::Flac24, 2, true},
    {"Flac_Mono", AudioFormat::Flac, 1, true},
    {"WavPcm16", AudioFormat::WavPcm16, 2, true},
    {"WavFloat_Mono", AudioFormat::WavFloat, 1, true},
    {"AacAdts", AudioFormat::AacAdts, 2, false},
    {"M4a", AudioFormat::M4a, 2, false},
    {"Vorbis", AudioFormat::Vorbis, 2, true},
    {"Vorbis_Mono", AudioFormat::Vorbis, 1, true},
    {"Opus", AudioFormat::Opus, 2, false},
    {"Module", AudioFormat::WavFloat, 2, false, true},
};

INSTANTIATE_TEST_SUITE_P(Formats, Position, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return param.param.name; });

// A plain test beside the parameterised ones: it runs once, not once for each row.
TEST(Position, PastTheEndOrInAnotherModeIsRefusedAndLeavesThePosition) {
    AudioRecipe recipe;
    recipe.format = AudioFormat::Flac;
    recipe.seconds = 2.0;
    const auto path = AudioFixture(recipe).string();
    OpenChannel channel(OpenForDecoding(path));
    const QWORD length = BASS_ChannelGetLength(channel.get());
    // Eight bytes are one stereo float frame, the smallest whole step past the end.
    EXPECT_FALSE(BASS_ChannelSetPosition(channel.get(), length + 8, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
    // Position 0 would be valid, so only the mode can be the reason for the refusal.
    EXPECT_FALSE(BASS_ChannelSetPosition(channel.get(), 0, 1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    EXPECT_EQ(BASS_ChannelGetPosition(channel.get()), 0u);
    // The length itself is a legal position. The channel counts as stopped there at once, without
    // a read that comes back empty.
    EXPECT_TRUE(BASS_ChannelSetPosition(channel.get(), length, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelIsActive(channel.get()), BASS_ACTIVE_STOPPED);
    EXPECT_FALSE(BASS_ChannelSetPosition(0, 0, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

} // namespace
} // namespace ravlo::test
