// SPDX-License-Identifier: MIT
//
// The extraction routine against a scripted stand-in of the library: the
// exact thresholds, sizes, sums and calls that real files cannot reach
// (a length of 63999 bytes, error values, a library that does not mix down).

#include "SampleExtraction.h"
#include "platform/threads/ProcessMessages.h"
#include "renderer/BASSSampler.h"

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

constexpr DWORD kHandle = 77;

struct Script {
    DWORD musicHandle = 0;
    DWORD streamHandle = kHandle;
    QWORD length = 1'000'000;
    DWORD chans = 2;
    DWORD resultPerRequest = 4096; // bytes the next requests report
    int requestsLeft = 1'000'000;  // requests that return data before the end
    std::vector<float> fill;       // values written into each request's buffer
    // What the routine did.
    std::vector<std::string> calls;
    std::vector<DWORD> requests;
    DWORD musicFlags = 0;
    DWORD streamFlags = 0;
};

Script* script = nullptr;

TBassFunctions fakeFunctions() {
    TBassFunctions f;
    f.BASS_MusicLoad = [](BOOL, const void*, QWORD, DWORD, DWORD flags, DWORD) -> HMUSIC {
        script->calls.push_back("MusicLoad");
        script->musicFlags = flags;
        return script->musicHandle;
    };
    f.BASS_StreamCreateFile = [](BOOL, const void*, QWORD, QWORD, DWORD flags) -> HSTREAM {
        script->calls.push_back("StreamCreateFile");
        script->streamFlags = flags;
        return script->streamHandle;
    };
    f.BASS_ChannelGetLength = [](DWORD) -> QWORD { return script->length; };
    f.BASS_ChannelGetInfo = [](DWORD, BASS_CHANNELINFO* info) -> BOOL {
        *info = {};
        info->chans = script->chans;
        return 1;
    };
    f.BASS_ChannelIsActive = [](DWORD) -> DWORD { return script->requestsLeft > 0 ? 1 : 0; };
    f.BASS_ChannelGetData = [](DWORD, void* buffer, DWORD length) -> DWORD {
        script->requests.push_back(length);
        if (script->requestsLeft <= 0) {
            return 0;
        }
        --script->requestsLeft;
        if (!script->fill.empty()) {
            std::memcpy(buffer, script->fill.data(), script->fill.size() * sizeof(float));
        }
        return script->resultPerRequest;
    };
    f.BASS_ChannelGetPosition = [](DWORD) -> QWORD { return 0; };
    f.BASS_MusicFree = [](HMUSIC h) -> BOOL {
        script->calls.push_back("MusicFree " + std::to_string(h));
        return 1;
    };
    f.BASS_StreamFree = [](HSTREAM h) -> BOOL {
        script->calls.push_back("StreamFree " + std::to_string(h));
        return 1;
    };
    f.BASS_GetDevice = []() -> DWORD { return 0; };
    f.BASS_ChannelPlay = [](DWORD, BOOL) -> BOOL { return 0; };
    f.BASS_ChannelStop = [](DWORD) -> BOOL { return 0; };
    f.BASS_ChannelPause = [](DWORD) -> BOOL { return 0; };
    return f;
}

class FakeLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = BassFunctions;
        BassFunctions = fakeFunctions();
        script = &s;
    }
    void TearDown() override {
        BassFunctions = saved_;
        script = nullptr;
        SetProcessMessagesHook({});
    }
    TSampleCache extract() {
        TSampleCache cache{1, 2, 3}; // emptied first
        ExtractSamples("song.mp3", cache);
        return cache;
    }
    Script s;

private:
    TBassFunctions saved_;
};

TEST_F(FakeLibrary, OpensMusicFirstThenStreamWithTheDecodeFlags) {
    s.requestsLeft = 1;
    extract();
    EXPECT_EQ(s.musicFlags, 0x2A0100u);
    EXPECT_EQ(s.streamFlags, 0x220100u);
    ASSERT_GE(s.calls.size(), 2u);
    EXPECT_EQ(s.calls[0], "MusicLoad");
    EXPECT_EQ(s.calls[1], "StreamCreateFile");
}

TEST_F(FakeLibrary, UndecodableFileGivesEmptyCacheAndNoFurtherCalls) {
    s.streamHandle = 0;
    EXPECT_TRUE(extract().empty());
    EXPECT_EQ(s.calls, (std::vector<std::string>{"MusicLoad", "StreamCreateFile"}));
    EXPECT_TRUE(s.requests.empty());
}

TEST_F(FakeLibrary, EveryHandleIsReleasedWithBothFreeCalls) {
    for (DWORD music : {0u, 55u}) {
        s = Script{};
        s.musicHandle = music;
        s.requestsLeft = 3;
        extract();
        const DWORD h = music ? music : kHandle;
        ASSERT_GE(s.calls.size(), 2u);
        EXPECT_EQ(s.calls[s.calls.size() - 2], "MusicFree " + std::to_string(h));
        EXPECT_EQ(s.calls.back(), "StreamFree " + std::to_string(h));
    }
}

struct ModeCase {
    QWORD length;
    DWORD expectedRequest;
    std::size_t expectedCacheBytes; // with data that never ends
};

class ModeByLength : public FakeLibrary, public ::testing::WithParamInterface<ModeCase> {};

// Data that never ends stops where the next pair would not fit the cache:
// spectrum mode sizes it to Len / 512, short mode to Len + 10.
TEST_P(ModeByLength, PicksModeAndCacheBound) {
    const ModeCase& c = GetParam();
    s.length = c.length;
    s.resultPerRequest = 1024;
    const TSampleCache cache = extract();
    ASSERT_FALSE(s.requests.empty());
    EXPECT_EQ(s.requests.front(), c.expectedRequest);
    EXPECT_EQ(cache.size(), c.expectedCacheBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, ModeByLength,
    ::testing::Values(ModeCase{63999, 0x40000400u, 64008}, // 64009 bytes: 32004 pairs fit
                      ModeCase{64000, 0x80000010u, 124},   // 125 bytes: 62 pairs fit
                      ModeCase{64001, 0x80000010u, 124}, ModeCase{0, 0x40000400u, 10},
                      ModeCase{static_cast<QWORD>(-1), 0x40000400u, 8}, // the error value: 9 bytes
                      ModeCase{1'000'000, 0x80000010u, 1952}));         // 1953 bytes

// Lengths past two gigabytes are taken as they are, in 64 bits: up to the
// largest picture they decode in spectrum mode (data that ends early gives
// what is there); a length whose blocks no picture can hold is refused
// before anything is decoded.
TEST_F(FakeLibrary, LengthsPastTwoGigabytesAreTakenAsTheyAre) {
    s.length = QWORD{1} << 36; // 2^33 stereo frames: 2^24 blocks
    s.requestsLeft = 3;
    EXPECT_EQ(extract().size(), 6u);
    EXPECT_EQ(s.requests.front(), 0x80000010u);

    s = Script{};
    s.length = QWORD{1} << 40; // 2^28 blocks: 2^29 bytes of picture
    s.requestsLeft = 3;
    ravlo::ExtractionResult result{};
    TSampleCache cache{1, 2};
    ExtractSamples("song.mp3", cache, result);
    EXPECT_EQ(result, ravlo::ExtractionResult::tooLong);
    EXPECT_TRUE(cache.empty());
    EXPECT_TRUE(s.requests.empty());
    EXPECT_EQ(s.calls.back(), "StreamFree " + std::to_string(kHandle));
}

TEST_F(FakeLibrary, StereoLevelsSumEvenAndOddValuesIncludingTheSpareOne) {
    s.requestsLeft = 2;
    s.fill.assign(513, 0.0f);
    for (std::size_t i = 0; i < 512; ++i) {
        s.fill[i] = i % 2 == 0 ? 0.01f : 0.005f;
    }
    s.fill[512] = 0.5f; // the spare value is read by the left sum
    const TSampleCache cache = extract();
    // left: 16 * (256 * 0.01 + 0.5) = 48.96; right: 16 * 256 * 0.005 = 20.48
    EXPECT_EQ(cache, (TSampleCache{48, 20, 48, 20}));
}

TEST_F(FakeLibrary, ShortFinalBlockSumsOnlyItsShareOfValues) {
    s.requestsLeft = 1;
    s.resultPerRequest = 800; // 100 stereo frames: m = 50
    s.fill.assign(513, 0.0625f);
    const TSampleCache cache = extract();
    // left: 16 * 51 values, right: 16 * 50 values
    EXPECT_EQ(cache, (TSampleCache{51, 50}));
}

TEST_F(FakeLibrary, MonoLevelsAreEqualAndCapAt255) {
    s.chans = 1;
    s.resultPerRequest = 2048; // m = 128
    s.requestsLeft = 2;
    s.fill.assign(256, 0.0f);
    for (std::size_t k = 0; k < 256; ++k) {
        s.fill[k] = static_cast<float>(k) * 0.0001f;
    }
    TSampleCache cache = extract();
    // even values 0..254: 0.0001 * 16256 = 1.6256, times 16 = 26.0
    EXPECT_EQ(cache, (TSampleCache{26, 26, 26, 26}));

    s.requestsLeft = 1;
    s.fill.assign(256, 10.0f);
    cache = extract();
    EXPECT_EQ(cache, (TSampleCache{255, 255}));
}

TEST_F(FakeLibrary, WideOrBrokenLibraryResultsStayInsideTheBuffer) {
    // A library that does not mix 5.1 down reports 512 frames of 6 channels
    // and a channel count the 513-value buffer cannot index.
    s.chans = 6;
    s.resultPerRequest = 512 * 6 * 4;
    s.requestsLeft = 2;
    s.fill.assign(513, 0.001f);
    TSampleCache cache = extract();
    EXPECT_EQ(cache.size(), 4u);
    // The error value of a request ends the loop instead of reading as a size.
    s = Script{};
    s.resultPerRequest = static_cast<DWORD>(-1);
    EXPECT_TRUE(extract().empty());
    EXPECT_EQ(s.requests.size(), 1u);
}

TEST_F(FakeLibrary, ShortModeTakesMagnitudesTimes100SmoothedOverNeighbours) {
    s.length = 1000;
    s.requestsLeft = 1;
    s.resultPerRequest = 3 * 2 * 4; // three stereo frames
    s.fill = {0.5f, -0.5f, 1.0f, -3.0f, 0.0f, 0.25f};
    // raw 50 50 100 255 0 25, each then the mean of itself and its neighbours
    EXPECT_EQ(extract(), (TSampleCache{50, 66, 135, 118, 93, 12}));
}

TEST_F(FakeLibrary, ShortModeMonoGivesEqualPairs) {
    s.length = 1000;
    s.chans = 1;
    s.requestsLeft = 1;
    s.resultPerRequest = 2 * 4;
    s.fill = {0.4f, -0.4f};
    EXPECT_EQ(extract(), (TSampleCache{40, 40, 40, 40}));
}

TEST_F(FakeLibrary, MessagesAreProcessedEveryFortyCacheBytes) {
    int calls = 0;
    SetProcessMessagesHook([&] { ++calls; });
    s.requestsLeft = 100; // 200 bytes: 40, 80, 120, 160, 200
    EXPECT_EQ(extract().size(), 200u);
    EXPECT_EQ(calls, 5);
}

TEST_F(FakeLibrary, AnExceptionEndsExtractionKeepsTheLevelsAndFreesTheHandle) {
    s.fill.assign(513, 0.01f);
    ravlo::detail::SampleExtractionHooks hooks;
    int started = 0;
    int decoded = 0;
    hooks.started = [&] { ++started; };
    hooks.step = [](QWORD position, std::int64_t length) {
        EXPECT_EQ(position, 0u); // the fake's position
        EXPECT_EQ(length, 1'000'000);
        throw std::runtime_error("handler failed");
    };
    hooks.decoded = [&] { ++decoded; };
    TSampleCache cache;
    ravlo::detail::RunSampleExtraction("song.mp3", cache, hooks);
    EXPECT_EQ(cache.size(), 40u);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(decoded, 0);
    EXPECT_EQ(s.calls.back(), "StreamFree " + std::to_string(kHandle));
}

// Cancelled at the third step: the decode stops there, no step or end is
// reported after it, nothing of the picture is kept and the handle is freed.
TEST_F(FakeLibrary, ACancelledDecodeStopsAtItsStepKeepsNothingAndFreesTheHandle) {
    s.requestsLeft = 100; // 200 bytes: steps at 40, 80, 120, 160, 200
    ravlo::detail::SampleExtractionHooks hooks;
    int asked = 0;
    int steps = 0;
    int decoded = 0;
    hooks.cancelled = [&] { return ++asked == 3; };
    hooks.step = [&](QWORD, std::int64_t) { ++steps; };
    hooks.decoded = [&] { ++decoded; };
    TSampleCache cache{1, 2, 3};
    EXPECT_EQ(ravlo::detail::RunSampleExtraction("song.mp3", cache, hooks),
              ravlo::ExtractionResult::noSamples);
    EXPECT_TRUE(cache.empty());
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(decoded, 0);
    EXPECT_EQ(s.calls.back(), "StreamFree " + std::to_string(kHandle));
}

TEST_F(FakeLibrary, NothingHappensWithoutABinding) {
    BassFunctions = {};
    EXPECT_TRUE(extract().empty());
    EXPECT_TRUE(s.calls.empty());
}

} // namespace
