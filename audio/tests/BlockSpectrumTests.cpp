// SPDX-License-Identifier: MIT
//
// Spectrum requests against a plain DFT, and the float data itself against
// the generated signal.

#include "ChannelReading.h"
#include "testsupport/AudioFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace ravlo::test {
namespace {

// Generated fixture files are decoded through the BASS channel calls, and both kinds of result are
// checked: FFT magnitudes and plain float samples. Reading a channel moves its position, so the
// spectrum comparison opens the same file twice, once to collect every sample and once to step
// through it block by block. A slow reference transform of the collected samples then gives the
// expected magnitudes for each step. The last tests need no reference: they compare channels with
// each other, samples with the sine formula, or a mix-down with its limits.
constexpr std::size_t kBlock = 512;

// |X_k| / sqrt(512) of the Hann-windowed, zero-padded block: computed the
// slow way, independently of FFTW.
std::vector<double> referenceMagnitudes(const std::vector<float>& samples, std::size_t channels,
                                        std::size_t firstFrame, std::size_t channel) {
    const std::size_t frames = samples.size() / channels;
    std::vector<double> windowed(kBlock, 0.0);
    // A block that runs past the last frame keeps zeros in the rest of `windowed`. The window
    // still spans 512 samples, so a 100-frame tail meets only its rising part.
    for (std::size_t n = 0; n < kBlock && firstFrame + n < frames; ++n) {
        // The divisor is 512, not 511, which makes the window periodic: it is 0 at n = 0 and 1 at
        // n = 256, but not quite 0 at n = 511.
        const double w =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / kBlock);
        windowed[n] = w * static_cast<double>(samples[(firstFrame + n) * channels + channel]);
    }
    // Bins 0 to 255 only; bin 256, at half the sample rate, is left out because a request returns
    // 256 values per channel.
    std::vector<double> magnitudes(kBlock / 2);
    for (std::size_t k = 0; k < kBlock / 2; ++k) {
        double re = 0.0;
        double im = 0.0;
        for (std::size_t n = 0; n < kBlock; ++n) {
            const double angle = 2.0 * std::numbers::pi * static_cast<double>(k * n) / kBlock;
            re += windowed[n] * std::cos(angle);
            im -= windowed[n] * std::sin(angle);
        }
        magnitudes[k] = std::hypot(re, im) / std::sqrt(static_cast<double>(kBlock));
    }
    return magnitudes;
}

struct SpectrumCase {
    int channels;
    Signal signal;
    // Frames per channel, so two channels hold twice as many samples.
    std::int64_t frames;
};

class SpectrumRequest : public ::testing::TestWithParam<SpectrumCase> {};

TEST_P(SpectrumRequest, MatchesAWindowedUnitaryDftPerChannel) {
    const SpectrumCase& c = GetParam();
    AudioRecipe recipe;
    recipe.format = AudioFormat::WavFloat;
    recipe.signal = c.signal;
    recipe.channels = c.channels;
    recipe.frames = c.frames;
    recipe.amplitude = 0.8;
    recipe.frequency = 1234.5;
    const std::string path = AudioFixture(recipe).string();

    OpenChannel samplesChannel(OpenForDecoding(path));
    const std::vector<float> samples = ReadAllFloats(samplesChannel.get());
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(c.frames * c.channels));

    // A fresh handle is needed because the first one has been read to its end.
    OpenChannel fftChannel(OpenForDecoding(path));
    const auto chans = static_cast<std::size_t>(c.channels);
    std::size_t frame = 0;
    // Room for 256 bins of two channels plus one guard slot; a case with more channels would need
    // a larger buffer.
    float buffer[513];
    while (BASS_ChannelIsActive(fftChannel.get())) {
        // A magnitude can't be negative, so -1 marks any slot the request left unwritten.
        std::fill(std::begin(buffer), std::end(buffer), -1.0f);
        const DWORD consumed = BASS_ChannelGetData(fftChannel.get(), buffer,
                                                   BASS_DATA_FFT512 | BASS_DATA_FFT_INDIVIDUAL);
        // The return value counts the sample bytes consumed, not the spectrum bytes written. With
        // 3172 stereo frames the seventh block has 100 left, so 100 * 2 * 4 = 800 is expected.
        const std::size_t blockFrames =
            std::min<std::size_t>(kBlock, samples.size() / chans - frame);
        ASSERT_EQ(consumed, blockFrames * chans * 4);
        for (std::size_t ch = 0; ch < chans; ++ch) {
            const auto expected = referenceMagnitudes(samples, chans, frame, ch);
            for (std::size_t k = 0; k < expected.size(); ++k) {
                // Bins are interleaved by channel. The fixed part of the tolerance covers bins
                // near zero, where a relative one alone would allow almost nothing.
                ASSERT_NEAR(buffer[k * chans + ch], expected[k], 1e-4 + 1e-4 * expected[k])
                    << "frame " << frame << " channel " << ch << " bin " << k;
            }
        }
        EXPECT_EQ(buffer[256 * chans], -1.0f) << "wrote past its 256 values per channel";
        frame += blockFrames;
    }
    EXPECT_EQ(frame, samples.size() / chans);
    EXPECT_EQ(
        BASS_ChannelGetData(fftChannel.get(), buffer, BASS_DATA_FFT512 | BASS_DATA_FFT_INDIVIDUAL),
        0u);
}

// Frame counts with a partial, zero-padded last block.
INSTANTIATE_TEST_SUITE_P(Shapes, SpectrumRequest,
                         ::testing::Values(SpectrumCase{2, Signal::Sine, 512 * 6 + 100},
                                           SpectrumCase{1, Signal::Sine, 512 * 5 + 7},
                                           SpectrumCase{2, Signal::Noise, 512 * 3},
                                           SpectrumCase{2, Signal::Silence, 512 * 2 + 1}));

// Two different channels share one complex transform, which rounds unlike
// the real one; equal channels must still come out bit for bit equal, and
// equal to the same signal's mono spectrum.
TEST(SpectrumRequest, EqualChannelsGiveTheMonoMagnitudesExactly) {
    AudioRecipe recipe;
    recipe.format = AudioFormat::WavFloat;
    recipe.frames = 512 * 4 + 33;
    recipe.amplitude = 0.7;
    recipe.frequency = 777.0;
    OpenChannel stereo(OpenForDecoding(AudioFixture(recipe).string()));
    recipe.channels = 1;
    OpenChannel mono(OpenForDecoding(AudioFixture(recipe).string()));
    float both[513];
    float one[513];
    int blocks = 0;
    while (BASS_ChannelIsActive(stereo.get())) {
        ASSERT_GT(
            BASS_ChannelGetData(stereo.get(), both, BASS_DATA_FFT512 | BASS_DATA_FFT_INDIVIDUAL),
            0u);
        ASSERT_GT(BASS_ChannelGetData(mono.get(), one, BASS_DATA_FFT512 | BASS_DATA_FFT_INDIVIDUAL),
                  0u);
        for (std::size_t k = 0; k < 256; ++k) {
            ASSERT_EQ(both[2 * k], both[2 * k + 1]) << "block " << blocks << " bin " << k;
            ASSERT_EQ(both[2 * k], one[k]) << "block " << blocks << " bin " << k;
        }
        ++blocks;
    }
    // 2081 frames make four full blocks and a tail of 33 frames.
    EXPECT_EQ(blocks, 5);
}

TEST(FloatData, IsTheGeneratedSignal) {
    AudioRecipe recipe;
    recipe.format = AudioFormat::WavFloat;
    recipe.frames = 3000;
    recipe.amplitude = 0.25;
    OpenChannel channel(OpenForDecoding(AudioFixture(recipe).string()));
    // Odd request sizes: only whole frames are returned.
    const std::vector<float> samples = ReadAllFloats(channel.get(), 1000);
    ASSERT_EQ(samples.size(), 6000u);
    for (std::size_t i = 0; i < 3000; ++i) {
        // The recipe leaves frequency and sample rate at their defaults, so 1000 and 44100 must
        // match those. Frame 11 lies near the first peak, at about 0.25.
        const double expected =
            0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 44100.0);
        ASSERT_NEAR(samples[2 * i], expected, 1e-6) << i;
        ASSERT_EQ(samples[2 * i], samples[2 * i + 1]) << i;
    }
}

TEST(FloatData, SurroundIsMixedDownToStereo) {
    AudioRecipe recipe;
    recipe.format = AudioFormat::Flac;
    recipe.channels = 6;
    recipe.seconds = 0.5;
    recipe.amplitude = 1.0;
    OpenChannel channel(OpenForDecoding(AudioFixture(recipe).string()));
    BASS_CHANNELINFO info{};
    ASSERT_TRUE(BASS_ChannelGetInfo(channel.get(), &info));
    EXPECT_EQ(info.chans, 2u);
    const std::vector<float> samples = ReadAllFloats(channel.get());
    // Half a second at 44100 Hz is 22050 frames: mixing down changes the channel count, not the
    // length.
    ASSERT_EQ(samples.size(), 2u * 22050u);
    float peak = 0.0f;
    for (float s : samples) {
        peak = std::max(peak, std::fabs(s));
    }
    // The upper limit alone would accept silence, so this one requires that signal survives the
    // mix.
    EXPECT_GT(peak, 0.3f);
    EXPECT_LE(peak, 1.0f) << "the mix-down must not exceed full scale";
}

} // namespace
} // namespace ravlo::test
