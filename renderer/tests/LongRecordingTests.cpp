// SPDX-License-Identifier: MIT
//
// Recordings of any length: the picture holds every block, however many
// hours; progress stays within 0 to 100; a recording longer than the
// largest picture is refused, never cut short.

#include "SampleExtraction.h"
#include "SyntheticLibrary.h"
#include "platform/graphics/Bitmap32.h"
#include "renderer/Ravlo.h"
#include "renderer/RavloThread.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ravlo::test {
namespace {

constexpr std::int64_t kBlock = 512;
// Blocks in the largest picture.
constexpr std::int64_t kMaxBlocks = static_cast<std::int64_t>(kMaxSampleCacheBytes / 2);

std::int64_t blocksOf(std::int64_t frames) {
    return (frames + kBlock - 1) / kBlock;
}

// The levels of Content::levels for every block. A final partial block of
// f stereo frames sums only m = f / 2 values per channel, and the left sum
// one more (m + 1 values, as for a full block).
void expectEveryBlock(const TSampleCache& cache, std::int64_t frames) {
    const std::int64_t blocks = blocksOf(frames);
    ASSERT_EQ(cache.size(), static_cast<std::size_t>(2 * blocks));
    const std::int64_t full = frames / kBlock;
    for (std::int64_t b = 0; b < full; ++b) {
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(cache[static_cast<std::size_t>(2 * b + c)],
                      SyntheticLibrary::BlockLevel(b, c))
                << "block " << b << " of " << blocks;
        }
    }
    if (full == blocks) {
        return;
    }
    const std::int64_t m = frames % kBlock / 2;
    for (int c = 0; c < 2; ++c) {
        const auto values = static_cast<double>(c == 0 ? m + 1 : m);
        const double level = 16.0 * values * (SyntheticLibrary::BlockLevel(full, c) + 0.5) / 4096.0;
        EXPECT_EQ(cache[static_cast<std::size_t>(2 * full + c)],
                  static_cast<std::uint8_t>(std::min(level, 255.0)));
    }
}

struct ProgressCase {
    const char* name;
    std::int64_t frames;
    double claimedShare; // the length the library claims, as a share of the true one
};

class LongRecording : public ::testing::TestWithParam<ProgressCase> {};

// Through the render thread's extraction, on the calling (main) thread, so
// every progress report arrives here at once.
TEST_P(LongRecording, CoversEveryBlockWithProgressFrom0To100) {
    const ProgressCase& p = GetParam();
    SyntheticRecording recording;
    recording.frames = p.frames;
    recording.claimedLength =
        static_cast<QWORD>(static_cast<double>(p.frames * 8) * p.claimedShare);
    SyntheticLibrary library(recording);

    std::vector<double> percents;
    TSamplePictureOptions options;
    options.OnProgress = [&](const std::string&, double percent, bool&, TSampleRenderStage stage,
                             std::uint32_t) {
        EXPECT_EQ(stage, rsSampling);
        percents.push_back(percent);
        return true;
    };
    options.ProgressInterval = 0;
    auto thread = std::make_unique<TRavloThread>("long.flac", nullptr, options);
    TSampleCache cache;
    thread->ExtractSamples("long.flac", cache);

    EXPECT_EQ(library.FramesConsumed(), p.frames);
    EXPECT_TRUE(library.Released());
    expectEveryBlock(cache, p.frames);
    // A report every 40 picture bytes, then the closing 100 %.
    ASSERT_EQ(percents.size(), cache.size() / 40 + 1);
    EXPECT_GE(*std::min_element(percents.begin(), percents.end()), 0.0);
    EXPECT_LE(*std::max_element(percents.begin(), percents.end()), 100.0);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100.0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongRecording,
                         ::testing::Values(
                             // 2^30 frames (6.8 hours at 44.1 kHz) were all a picture could hold
                             // when the length was capped at 2^31 bytes; this one has four
                             // blocks more, the last one partial, and 8.6 GB of decoded data.
                             ProgressCase{"PastTheOldCap",
                                          (std::int64_t{1} << 30) + 3 * kBlock + 100, 1.0},
                             // An estimated length the decode runs past, or falls short of.
                             ProgressCase{"LongerThanItsLength", 200'000, 0.5},
                             ProgressCase{"ShorterThanItsLength", 200'000, 3.0}),
                         [](const auto& p) { return std::string(p.param.name); });

struct LimitCase {
    const char* name;
    DWORD chans;
    std::int64_t claimedFrames;
    ExtractionResult expected;
};

class PictureLimit : public ::testing::TestWithParam<LimitCase> {};

// The length decides before anything is decoded; the data here is short,
// so an accepted length decodes in a moment.
TEST_P(PictureLimit, LengthsBeyondTheLargestPictureAreRefusedBeforeDecoding) {
    const LimitCase& c = GetParam();
    SyntheticRecording recording;
    recording.frames = 20'000;
    recording.chans = c.chans;
    recording.claimedLength = static_cast<QWORD>(c.claimedFrames) * 4 * c.chans;
    SyntheticLibrary library(recording);
    TSampleCache cache{7, 7};
    ExtractionResult result{};
    ExtractSamples("long.flac", cache, result);
    EXPECT_EQ(result, c.expected);
    EXPECT_TRUE(library.Released());
    if (c.expected == ExtractionResult::tooLong) {
        EXPECT_TRUE(cache.empty());
        EXPECT_EQ(library.FramesConsumed(), 0);
    } else {
        EXPECT_EQ(cache.size(), static_cast<std::size_t>(2 * blocksOf(recording.frames)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, PictureLimit,
    ::testing::Values(
        LimitCase{"StereoLargest", 2, kMaxBlocks* kBlock, ExtractionResult::samples},
        LimitCase{"StereoOneFrameMore", 2, kMaxBlocks* kBlock + 1, ExtractionResult::tooLong},
        LimitCase{"MonoLargest", 1, kMaxBlocks* kBlock, ExtractionResult::samples},
        LimitCase{"MonoOneFrameMore", 1, kMaxBlocks* kBlock + 1, ExtractionResult::tooLong},
        // Months of audio.
        LimitCase{"Months", 2, std::int64_t{1} << 40, ExtractionResult::tooLong}),
    [](const auto& p) { return std::string(p.param.name); });

// A length that promised fewer blocks than the decode gives: the limit
// still holds while decoding, and what was decoded is dropped.
TEST(PictureLimit, ADecodeRunningPastTheLimitGivesNoPicture) {
    SyntheticRecording recording;
    recording.frames = 100'000;
    recording.claimedLength = 64'000; // 16 blocks promised; room for 62 pairs
    int started = 0;
    int decoded = 0;
    detail::SampleExtractionHooks hooks;
    hooks.started = [&] { ++started; };
    hooks.decoded = [&] { ++decoded; };
    TSampleCache cache;
    {
        SyntheticLibrary library(recording);
        EXPECT_EQ(detail::RunSampleExtraction("long.flac", cache, hooks, 40),
                  ExtractionResult::tooLong);
        EXPECT_TRUE(cache.empty());
        EXPECT_EQ(started, 1);
        EXPECT_EQ(decoded, 0);
        EXPECT_EQ(library.FramesConsumed(), 21 * kBlock);
        EXPECT_TRUE(library.Released());
    }
    // Within the limit the same decode ends at the length's bound, as it
    // always did.
    SyntheticLibrary library(recording);
    EXPECT_EQ(detail::RunSampleExtraction("long.flac", cache, hooks, 200),
              ExtractionResult::samples);
    EXPECT_EQ(cache.size(), 124u);
}

TEST(PictureLimit, RendersReportATooLongRecordingAndDrawNothing) {
    SyntheticRecording recording;
    recording.frames = 20'000;
    recording.claimedLength = static_cast<QWORD>(kMaxBlocks * kBlock + 1) * 8;
    TSamplePictureOptions options;
    options.AntialiasingLevel = 1.0;
    TBitmap32 target(40, 20);
    RenderReport report;
    {
        SyntheticLibrary library(recording);
        EXPECT_FALSE(DrawSamplePicture32("long.flac", target, options, report));
        EXPECT_TRUE(report.recordingTooLong);
        EXPECT_EQ(report.origin, SampleOrigin::none);

        auto thread = std::make_unique<TRavloThread>("long.flac", nullptr, options);
        EXPECT_FALSE(thread->DrawSamplePicture32("long.flac", *thread->WorkBitmap));
        EXPECT_TRUE(thread->SampleReport.recordingTooLong);
    }
    // A recording that fits is no error.
    recording.claimedLength.reset();
    SyntheticLibrary library(recording);
    report = {};
    EXPECT_TRUE(DrawSamplePicture32("long.flac", target, options, report));
    EXPECT_FALSE(report.recordingTooLong);
    EXPECT_EQ(report.origin, SampleOrigin::extraction);
}

struct PercentCase {
    QWORD position;
    std::int64_t length;
    double percent;
};

TEST(SamplingPercent, StaysWithin0To100) {
    const PercentCase cases[] = {
        {0, 1000, 0.0},
        {500, 1000, 50.0},
        {1000, 1000, 100.0},
        {1500, 1000, 100.0}, // past an estimated length
        {5, 0, 0.0},
        {5, -1, 0.0},                          // the library's error value
        {static_cast<QWORD>(-1), 1000, 100.0}, // and that of the position
        {QWORD{1} << 40, std::int64_t{1} << 41, 50.0},
        {(QWORD{1} << 33) + (QWORD{1} << 31), std::int64_t{1} << 34, 62.5},
    };
    for (const PercentCase& c : cases) {
        EXPECT_EQ(detail::SamplingPercent(c.position, c.length), c.percent)
            << c.position << " of " << c.length;
    }
}

// The process-wide worker count for one test, put back afterwards.
struct ExtractionThreadsFor {
    explicit ExtractionThreadsFor(unsigned count) { SetExtractionThreads(count); }
    ~ExtractionThreadsFor() { SetExtractionThreads(0); }
};

// Four workers, each on its own channel, through the render thread's
// extraction: every block of a recording past the old cap, progress the
// decoded share of the whole from 0 to 100 and a closing 100.
TEST(SegmentedRecording, PastTheOldCapCoversEveryBlockWithProgressFrom0To100) {
    SyntheticRecording recording;
    recording.frames = (std::int64_t{1} << 30) + 3 * kBlock + 100;
    recording.seekable = true;
    SyntheticLibrary library(recording);
    const ExtractionThreadsFor threads(4);

    std::vector<double> percents;
    TSamplePictureOptions options;
    options.OnProgress = [&](const std::string&, double percent, bool&, TSampleRenderStage stage,
                             std::uint32_t) {
        EXPECT_EQ(stage, rsSampling);
        percents.push_back(percent);
        return true;
    };
    options.ProgressInterval = 0;
    auto thread = std::make_unique<TRavloThread>("long.flac", nullptr, options);
    TSampleCache cache;
    thread->ExtractSamples("long.flac", cache);

    EXPECT_EQ(library.FramesConsumed(), recording.frames);
    // A worker done with its own stretch may open another for a segment
    // nobody has reached yet.
    EXPECT_GE(library.ChannelsOpened(), 4);
    EXPECT_TRUE(library.Released());
    expectEveryBlock(cache, recording.frames);
    ASSERT_GE(percents.size(), 2u);
    EXPECT_GE(percents.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100.0);
}

// A length the decode runs past, or falls short of: the segments are laid
// out by the length, and the picture is still every block decoded.
TEST(SegmentedRecording, AWrongLengthStillGivesEveryBlock) {
    for (const double claimedShare : {0.5, 3.0}) {
        SCOPED_TRACE(claimedShare);
        SyntheticRecording recording;
        recording.frames = 200'000;
        recording.claimedLength =
            static_cast<QWORD>(static_cast<double>(recording.frames * 8) * claimedShare);
        recording.seekable = true;
        SyntheticLibrary library(recording);
        detail::SampleExtractionHooks hooks;
        hooks.threads = 3;
        hooks.minSegmentBlocks = 50;
        TSampleCache cache;
        EXPECT_EQ(detail::RunSampleExtraction("long.flac", cache, hooks),
                  ExtractionResult::samples);
        EXPECT_GE(library.ChannelsOpened(), 3);
        expectEveryBlock(cache, recording.frames);
    }
}

// Every worker is held at its first batch until the calling thread has
// seen all of them there and cancelled; released once told to stop, none
// decodes another block, every channel is freed and nothing is kept.
TEST(SegmentedRecording, ACancelledDecodeStopsEveryWorkerAndKeepsNothing) {
    constexpr unsigned kWorkers = 4;
    constexpr std::int64_t kBatchBlocks = 20;
    SyntheticRecording recording;
    recording.frames = kWorkers * 1000 * kBlock;
    recording.seekable = true;
    SyntheticLibrary library(recording);

    std::mutex lock;
    std::condition_variable changed;
    std::map<unsigned, int> batches;
    bool released = false;
    int steps = 0;
    int decoded = 0;
    detail::SampleExtractionHooks hooks;
    hooks.threads = kWorkers;
    hooks.minSegmentBlocks = 100;
    hooks.workerBatch = [&](unsigned worker) {
        std::unique_lock guard(lock);
        ++batches[worker];
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
    };
    hooks.cancelled = [&] {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return batches.size() == kWorkers; });
        return true;
    };
    hooks.stopping = [&] {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    };
    hooks.step = [&](QWORD, std::int64_t) { ++steps; };
    hooks.decoded = [&] { ++decoded; };
    TSampleCache cache{1, 2, 3};
    EXPECT_EQ(detail::RunSampleExtraction("long.flac", cache, hooks), ExtractionResult::noSamples);

    EXPECT_TRUE(cache.empty());
    EXPECT_EQ(cache.capacity(), 0u);
    for (unsigned worker = 0; worker < kWorkers; ++worker) {
        EXPECT_EQ(batches[worker], 1) << "worker " << worker;
    }
    EXPECT_EQ(library.FramesConsumed(), kWorkers * kBatchBlocks * kBlock);
    EXPECT_EQ(library.ChannelsOpened(), static_cast<int>(kWorkers));
    EXPECT_TRUE(library.Released());
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(decoded, 0);
}

} // namespace
} // namespace ravlo::test
