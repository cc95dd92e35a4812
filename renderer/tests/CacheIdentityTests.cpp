// SPDX-License-Identifier: MIT
//
// Stored sample pictures must not move: a recording that extraction has
// always covered whole gives the very bytes it gave when its picture was
// first stored in a tag or a database. The sizes and hashes below were
// recorded from the extraction as it stood before recordings of any length
// were taken in.

#include "SyntheticLibrary.h"
#include "renderer/Ravlo.h"
#include "testsupport/AudioFixtures.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace ravlo::test {
namespace {

using Content = SyntheticRecording::Content;

// FNV-1a, 64 bits.
std::uint64_t hashOf(const TSampleCache& cache) {
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (std::uint8_t b : cache) {
        h ^= b;
        h *= 0x100000001B3ULL;
    }
    return h;
}

struct IdentityCase {
    const char* name;
    SyntheticRecording recording;
    std::size_t size;
    std::uint64_t hash;
};

SyntheticRecording noise(std::int64_t frames, DWORD chans = 2) {
    SyntheticRecording r;
    r.frames = frames;
    r.chans = chans;
    r.content = Content::noise;
    return r;
}

SyntheticRecording claiming(SyntheticRecording r, QWORD length) {
    r.claimedLength = length;
    return r;
}

class SameBytesAsBefore : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(SameBytesAsBefore, SyntheticRecording) {
    const IdentityCase& c = GetParam();
    TSampleCache cache;
    {
        SyntheticLibrary library(c.recording);
        ExtractSamples("synthetic.flac", cache);
    }
    EXPECT_EQ(cache.size(), c.size);
    EXPECT_EQ(hashOf(cache), c.hash) << std::hex << "0x" << hashOf(cache);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, SameBytesAsBefore,
    ::testing::Values(
        // Short mode: a smoothed pair per frame.
        IdentityCase{"ShortStereo", noise(5000), 10000, 0xc08da8448f322593ULL},
        IdentityCase{"ShortMono", noise(9000, 1), 18000, 0x9656a49888ca9042ULL},
        IdentityCase{"LastShortLength", noise(7999), 15998, 0x3b49447c2f07ddfcULL},
        // Spectrum mode from 64000 decoded bytes on.
        IdentityCase{"FirstSpectrumLength", noise(8000), 32, 0xb1279fdc84d1e83bULL},
        IdentityCase{"ThreeMinutesStereo", noise(3 * 60 * 44100 + 77), 31010,
                     0xd6ac6c89e0b188d3ULL},
        IdentityCase{"OneMinuteMono", noise(60 * 44100 + 300, 1), 10338, 0x14df03e8c98dec71ULL},
        // The largest length that was taken as it is: 0x7FFFFFF8 bytes.
        IdentityCase{"LongestUncappedLength", noise(0x7FFFFFF8 / 8), 1048576,
                     0x7db507076e8789b7ULL},
        // Longer than that, but within what the capped length's cache bound
        // held: these were covered whole as well.
        IdentityCase{"TwoHoursStereo", noise(2 * 3600 * 44100), 1240314, 0xe64ad5f96b53556bULL},
        // A length that claims less than the data: the cache ends at its
        // bound (Len / 512 bytes), as it always did.
        IdentityCase{"ClaimsTooLittle", claiming(noise(2'000'000), 1'000'000), 1952,
                     0xbcc9b9d4ee8aa9a6ULL},
        // The library's error value reads as a short length.
        IdentityCase{"UnknownLength", claiming(noise(100'000), static_cast<QWORD>(-1)), 8,
                     0xf8cb3dbe00265f46ULL},
        // A length that claims more than the data: the data decides.
        IdentityCase{"ClaimsTooMuch", claiming(noise(50'000), 1'000'000'000), 196,
                     0x4433272e915af4d4ULL}),
    [](const auto& p) { return std::string(p.param.name); });

// Real files through the real library: a generated tone and noise as float
// WAV (the exact generated samples), and the MP3 kept in the repository.
struct FileCase {
    const char* name;
    std::size_t size;
    std::uint64_t hash;
};

std::filesystem::path fileFor(const std::string& name) {
    AudioRecipe r;
    r.format = AudioFormat::WavFloat;
    if (name == "ToneWav") {
        r.seconds = 2.0;
        r.amplitude = 0.7;
    } else if (name == "ShortNoiseWav") {
        r.signal = Signal::Noise;
        r.frames = 5000;
        r.amplitude = 0.8;
    } else if (name == "MonoToneWav") {
        r.channels = 1;
        r.seconds = 1.5;
        r.frequency = 440.0;
        r.amplitude = 0.5;
    } else {
        return std::filesystem::path(RAVLO_SOURCE_DIR) / "samples" / "ravlo-demo.mp3";
    }
    return AudioFixture(r);
}

class SameFileBytesAsBefore : public ::testing::TestWithParam<FileCase> {};

TEST_P(SameFileBytesAsBefore, RealFile) {
    const FileCase& c = GetParam();
    TSampleCache cache;
    ExtractSamples(fileFor(c.name).string(), cache);
    EXPECT_EQ(cache.size(), c.size);
    EXPECT_EQ(hashOf(cache), c.hash) << std::hex << "0x" << hashOf(cache);
}

INSTANTIATE_TEST_SUITE_P(Files, SameFileBytesAsBefore,
                         ::testing::Values(FileCase{"ToneWav", 346, 0x9338a7012b63c721ULL},
                                           FileCase{"ShortNoiseWav", 10000, 0xf3b54c53ee8d45fbULL},
                                           FileCase{"MonoToneWav", 260, 0x7dfafe9048e392fULL},
                                           FileCase{"DemoMp3", 1882, 0xafccfac88776bc1eULL}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace ravlo::test
