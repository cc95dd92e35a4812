// SPDX-License-Identifier: MIT
//
// The library's own contract: device, version, handles and data requests.

#include "ChannelReading.h"
#include "testsupport/AudioFixtures.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace ravlo::test {
namespace {

// Drives the library through its C-style calls and checks return values, error codes and byte
// counts against short generated WAV files. The device tests work on state the whole process
// shares: one frees and restarts the device, the other sets an environment variable, and each puts
// things back for the tests that run after it. The handle and data tests need the device started
// and open their own channels. Their numbers rest on this recipe: 0.5 s at 44100 Hz is 22050
// stereo frames, 8 bytes each as floats and 4 as 16-bit samples.
AudioRecipe wav(double seconds = 0.5) {
    AudioRecipe s;
    s.format = AudioFormat::WavFloat;
    s.seconds = seconds;
    return s;
}

TEST(Device, VersionIs23AndDeviceIsCurrentOnlyBetweenInitAndFree) {
    // The upper 16 bits hold major and minor version, one byte each: 0x02030000 >> 16 is 0x0203.
    EXPECT_EQ(BASS_GetVersion() >> 16, 0x0203u);
    EXPECT_EQ(BASS_GetDevice(), 0u); // started by the test environment
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << "already started";
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    EXPECT_TRUE(BASS_Stop());
    EXPECT_TRUE(BASS_Free());
    EXPECT_EQ(BASS_GetDevice(), static_cast<DWORD>(-1));
    EXPECT_FALSE(BASS_Init(3, 44100, 0, nullptr, nullptr)) << "only the no-sound device exists";
    // Must succeed, or the tests that run later in this process would have no device.
    EXPECT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_GetDevice(), 0u);
}

TEST(Device, VersionOverrideFromTheEnvironment) {
    struct Case {
        const char* text;
        DWORD expected;
    };
    // The text is read as hexadecimal with or without "0x". Text that is no such number, or needs
    // more than 32 bits like the nine-digit 1FFFFFFFF, leaves the built-in version in force.
    const Case cases[] = {
        {"02040000", 0x02040000u}, {"0x01090001", 0x01090001u}, {"", 0x02030000u},
        {"nonsense", 0x02030000u}, {"1FFFFFFFF", 0x02030000u},
    };
    for (const Case& c : cases) {
        // The cases change the variable within one process, so the version call has to look at it
        // each time and not keep its first answer.
        setenv("LIBBASS_REPORT_VERSION", c.text, 1);
        EXPECT_EQ(BASS_GetVersion(), c.expected) << c.text;
    }
    unsetenv("LIBBASS_REPORT_VERSION");
    EXPECT_EQ(BASS_GetVersion(), 0x02030000u);
}

TEST(Handles, FreeingTheOtherKindOrTwiceIsHarmless) {
    const auto path = AudioFixture(wav()).string();
    const HSTREAM stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, kStreamFlags);
    ASSERT_NE(stream, 0u);
    // A music free on a stream handle has to fail without closing the stream; the length read next
    // proves it is still usable.
    EXPECT_FALSE(BASS_MusicFree(stream));
    EXPECT_EQ(BASS_ChannelGetLength(stream), 22050u * 8u) << "still open after a music free";
    EXPECT_TRUE(BASS_StreamFree(stream));
    EXPECT_FALSE(BASS_StreamFree(stream));
    // Failure is all bits set in the return type: 64 bits for a length, 32 bits for a data
    // request.
    EXPECT_EQ(BASS_ChannelGetLength(stream), static_cast<QWORD>(-1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    float buffer[256];
    EXPECT_EQ(BASS_ChannelGetData(stream, buffer, BASS_DATA_FLOAT | 1024), static_cast<DWORD>(-1));
    EXPECT_FALSE(BASS_MusicFree(0));
}

TEST(Handles, DecodingChannelsCannotBePlayedAndHandlesAreDistinct) {
    const auto path = AudioFixture(wav()).string();
    OpenChannel a(BASS_StreamCreateFile(0, path.c_str(), 0, 0, kStreamFlags));
    OpenChannel b(BASS_StreamCreateFile(0, path.c_str(), 0, 0, kStreamFlags));
    ASSERT_NE(a.get(), 0u);
    EXPECT_NE(a.get(), b.get());
    EXPECT_FALSE(BASS_ChannelPlay(a.get(), 1));
    EXPECT_FALSE(BASS_ChannelStop(a.get()));
    EXPECT_FALSE(BASS_ChannelPause(a.get()));
    // Only the error left by the last call, the pause, is checked here.
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DECODE);
}

TEST(Handles, OffersOnlyWhatItSupports) {
    const auto path = AudioFixture(wav()).string();
    EXPECT_EQ(BASS_StreamCreateFile(1, path.c_str(), 0, 0, kStreamFlags), 0u) << "memory streams";
    EXPECT_EQ(BASS_StreamCreateFile(0, path.c_str(), 10, 0, kStreamFlags), 0u) << "file sections";
    EXPECT_EQ(BASS_StreamCreateFile(0, nullptr, 0, 0, kStreamFlags), 0u);
    OpenChannel channel(BASS_StreamCreateFile(0, path.c_str(), 0, 0, kStreamFlags));
    // Room for 512 floats, which is 256 bins for each of two channels, and one to spare.
    float buffer[513];
    EXPECT_EQ(BASS_ChannelGetData(channel.get(), buffer, BASS_DATA_FFT512 | 2),
              static_cast<DWORD>(-1))
        << "other FFT sizes";
    EXPECT_EQ(BASS_ChannelGetData(channel.get(), nullptr, BASS_DATA_FLOAT | 64),
              static_cast<DWORD>(-1));
    // Refused requests must not consume any data.
    EXPECT_EQ(BASS_ChannelGetPosition(channel.get()), 0u);
}

TEST(DataRequests, PositionCountsConsumedBytesAcrossRequestKinds) {
    OpenChannel channel(OpenForDecoding(AudioFixture(wav()).string()));
    float buffer[513];
    EXPECT_EQ(BASS_ChannelGetData(channel.get(), buffer, BASS_DATA_FLOAT | 1024), 1024u);
    // A 512-point transform consumes 512 frames, so 512 * 8 = 4096 bytes, whether the channels are
    // kept apart or mixed. The return value is the bytes consumed, not the size of the spectrum
    // written.
    EXPECT_EQ(
        BASS_ChannelGetData(channel.get(), buffer, BASS_DATA_FFT512 | BASS_DATA_FFT_INDIVIDUAL),
        4096u);
    EXPECT_EQ(BASS_ChannelGetData(channel.get(), buffer, BASS_DATA_FFT512), 4096u)
        << "one mixed spectrum";
    EXPECT_EQ(BASS_ChannelGetPosition(channel.get()), 1024u + 4096u + 4096u);
    EXPECT_EQ(BASS_ChannelIsActive(channel.get()), BASS_ACTIVE_PLAYING);
}

TEST(DataRequests, ChannelsWithoutTheFloatFlagGive16BitData) {
    const auto path = AudioFixture(wav()).string();
    OpenChannel channel(
        BASS_StreamCreateFile(0, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_STREAM_PRESCAN));
    EXPECT_EQ(BASS_ChannelGetLength(channel.get()), 22050u * 4u);
    std::int16_t samples[64];
    EXPECT_EQ(BASS_ChannelGetData(channel.get(), samples, sizeof samples), sizeof samples);
    EXPECT_EQ(samples[0], 0);
    // Index 2 is the left sample of frame 1, as the data is interleaved stereo. For the 1 kHz sine
    // that is 32767 * 0.14199, rounded to 4653.
    EXPECT_EQ(samples[2], static_cast<std::int16_t>(std::lround(
                              32767 * std::sin(2 * 3.14159265358979 * 1000 / 44100.0))));
    float floats[8];
    EXPECT_EQ(BASS_ChannelGetData(channel.get(), floats, BASS_DATA_FLOAT | sizeof floats),
              sizeof floats);
    // The position stays in the channel's own 16-bit unit even after a float request: 128 bytes
    // for the first read, then 8 floats = 4 frames = 16 bytes, 144 in all.
    EXPECT_EQ(BASS_ChannelGetPosition(channel.get()), sizeof samples + 4u * 4u) << "16-bit bytes";
}

} // namespace
} // namespace ravlo::test
