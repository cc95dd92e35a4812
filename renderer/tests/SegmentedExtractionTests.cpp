// SPDX-License-Identifier: MIT
//
// A recording decoded in segments by several workers gives the picture one
// pass gives, byte for byte, on real files of every format; formats whose
// decoders cannot start mid-stream exactly are not split.

#include "SampleExtraction.h"
#include "renderer/Ravlo.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/ModWriter.h"

#include <atomic>
#include <gtest/gtest.h>

namespace ravlo::test {
namespace {

struct SegmentCase {
    const char* name;
    AudioFormat format;
    int channels;
    bool split; // decoded in segments
    bool module = false;
};

std::filesystem::path fixtureOf(const SegmentCase& c) {
    if (c.module) {
        return WriteFixtureFile("segments.mod", MakeTrackerModule());
    }
    AudioRecipe recipe;
    recipe.format = c.format;
    recipe.channels = c.channels;
    recipe.signal = Signal::Noise; // every band busy, so every decoder tool is used
    recipe.amplitude = 0.3;
    recipe.seconds = 8.0;
    return AudioFixture(recipe);
}

class Segments : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(Segments, GiveThePictureOnePassGivesByteForByte) {
    const SegmentCase& c = GetParam();
    const std::string path = fixtureOf(c).string();
    detail::SampleExtractionHooks onePass;
    onePass.threads = 1;
    TSampleCache whole;
    ASSERT_EQ(detail::RunSampleExtraction(path, whole, onePass), ExtractionResult::samples);

    // Segments of a few hundred blocks, so a short file splits four ways
    // with stretches that end inside packets.
    std::atomic<unsigned> lastWorker{0};
    detail::SampleExtractionHooks segmented;
    segmented.threads = 4;
    segmented.minSegmentBlocks = 100;
    segmented.workerBatch = [&](unsigned worker) {
        unsigned seen = lastWorker.load();
        while (worker > seen && !lastWorker.compare_exchange_weak(seen, worker)) {
        }
    };
    TSampleCache joined;
    ASSERT_EQ(detail::RunSampleExtraction(path, joined, segmented), ExtractionResult::samples);
    EXPECT_EQ(lastWorker.load() == 3, c.split);
    EXPECT_EQ(joined.size(), whole.size());
    EXPECT_TRUE(joined == whole);
}

const SegmentCase kCases[] = {
    {"Mp3Cbr_JointStereo", AudioFormat::Mp3Cbr, 2, true},
    {"Mp3Cbr_Mono", AudioFormat::Mp3Cbr, 1, true},
    {"Mp3Vbr_InfoHeader", AudioFormat::Mp3Vbr, 2, true},
    {"Mp3Vbr_NoInfoHeader", AudioFormat::Mp3VbrNoInfo, 2, true},
    {"Mp3Cbr_NoInfoHeader", AudioFormat::Mp3NoInfo, 2, true},
    {"Mp3_FfmpegMuxer", AudioFormat::Mp3Lavf, 2, true},
    {"Flac16", AudioFormat::Flac, 2, true},
    {"Flac24", AudioFormat::Flac24, 2, true},
    {"Flac_Mono", AudioFormat::Flac, 1, true},
    {"WavPcm16", AudioFormat::WavPcm16, 2, true},
    {"WavFloat_Mono", AudioFormat::WavFloat, 1, true},
    {"Aiff", AudioFormat::Aiff, 2, true},
    {"Mp2", AudioFormat::Mp2, 2, false},
    {"AacAdts", AudioFormat::AacAdts, 2, false},
    {"AacMp4", AudioFormat::M4a, 2, false},
    {"Vorbis", AudioFormat::Vorbis, 2, true},
    {"Vorbis_Mono", AudioFormat::Vorbis, 1, true},
    {"Opus", AudioFormat::Opus, 2, false},
    {"Module", AudioFormat::WavFloat, 2, false, true},
};

INSTANTIATE_TEST_SUITE_P(Formats, Segments, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace ravlo::test
