// SPDX-License-Identifier: MIT
//
// The render threads in a real main-thread loop: events on the main thread,
// the progress rules, cancel and veto, hand-back, the device-bitmap thread,
// and many threads into one target.

#include "RenderThreadSupport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/threads/Synchronize.h"
#include "platform/threads/SynchronizeLoop.h"

#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

using namespace ravlo::test;
using ravlo::SampleOrigin;

// Runs real render threads on generated audio and checks what reaches the main thread and what the
// target holds afterwards. A typical test copies a fixture, puts its handlers into the options,
// creates a thread on a target of one flat colour and lets RunToEnd serve the main thread until
// the thread has ended; only then does it read the log, the outcome and the pixels. The handlers
// write to the test's locals without a lock, which relies on their running on the main thread. The
// last test uses a loop of its own to have fifty threads at work together.
constexpr int kWidth = 200; // columns 40, 80, 120 and 160 are progress steps at factor 1
constexpr int kHeight = 50;
constexpr TColor32 kStartColour = 0xFF202020;

// One progress call as the handler saw it. The percentage counts within its stage, so it drops
// back when drawing follows sampling.
struct Report {
    bool onMain;
    TSampleRenderStage stage;
    double percent;
    std::uint32_t tag;
};

// A progress handler that logs every call; cancelAt: the call (1-based)
// that sets Cancel, 0 for none.
TSampleProgressEvent logProgress(std::vector<Report>& log, int cancelAt = 0) {
    // The log is held by reference and must outlive the thread that reports into it.
    return [&log, cancelAt](const std::string&, double percent, bool& cancel,
                            TSampleRenderStage stage, std::uint32_t tag) {
        log.push_back({IsMainThread(), stage, percent, tag});
        // Compared after the push, so the size already includes this call: with cancelAt 1 the
        // very first report cancels.
        if (cancelAt != 0 && static_cast<int>(log.size()) == cancelAt) {
            cancel = true;
        }
        return true;
    };
}

std::unique_ptr<TBitmap32> startTarget() {
    auto target = std::make_unique<TBitmap32>(kWidth, kHeight);
    // One flat colour makes an untouched pixel recognisable after the run.
    target->Clear(kStartColour);
    return target;
}

// Keeps the order of the log, on which the checks of rising percentages and of first and last
// reports rest.
std::vector<Report> ofStage(const std::vector<Report>& log, TSampleRenderStage stage) {
    std::vector<Report> out;
    for (const auto& r : log) {
        if (r.stage == stage) {
            out.push_back(r);
        }
    }
    return out;
}

// Looks at a new thread before Resume. Once resumed, a thread with FreeOnTerminate deletes itself,
// which is why the other tests never delete theirs.
TEST(RenderThread, IsCreatedSuspendedFreeingItselfAtLowerPriority) {
    TBitmap32 target(4, 4);
    auto* thread = new TRavloThread("x.wav", &target, BasicOptions());
    EXPECT_TRUE(thread->FreeOnTerminate);
    EXPECT_EQ(thread->Priority(), tpLower);
    EXPECT_FALSE(thread->Finished());
    delete thread; // never started: the owner may still free it
}

TEST(RenderThread, ProgressIntervalZeroReportsEveryEligibleStepOnTheMainThread) {
    const auto file = CopyFixture(ShortWav(), "tone.wav");
    TSampleCache expected;
    // Extracts the same file on the calling thread first, because the size of its cache tells how
    // many sampling reports the render thread has to make.
    ExtractSamples(file.string(), expected);
    // More than 200 bytes give at least five steps of 40, so the counts below are not met by a
    // nearly empty log.
    ASSERT_GT(expected.size(), 200u);

    std::vector<Report> log;
    auto options = BasicOptions();
    options.OnProgress = logProgress(log);
    options.ProgressInterval = 0;
    options.Tag = 77;
    auto target = startTarget();
    ThreadOutcome outcome;
    ASSERT_TRUE(RunToEnd(new TRavloThread(file.string(), target.get(), options), outcome));

    for (const auto& r : log) {
        EXPECT_TRUE(r.onMain);
        EXPECT_EQ(r.tag, 77u);
    }
    // Sampling: one report per 40 cache bytes, then the closing 100 %.
    const auto sampling = ofStage(log, rsSampling);
    // A cache of 1010 bytes, for example, gives 25 steps and the closing report, 26 in all; the
    // division drops the last incomplete group of 40.
    ASSERT_EQ(sampling.size(), expected.size() / 40 + 1);
    for (std::size_t i = 1; i < sampling.size(); ++i) {
        // Equal neighbours pass; only a percentage that falls back fails.
        EXPECT_GE(sampling[i].percent, sampling[i - 1].percent);
    }
    EXPECT_GT(sampling.front().percent, 0.0);
    EXPECT_DOUBLE_EQ(sampling.back().percent, 100.0);
    // Drawing: columns 40, 80, 120, 160 of 198, then 100 %.
    const auto drawing = ofStage(log, rsDrawing);
    // Stops here on a wrong count, because the loop below indexes the first four entries.
    ASSERT_EQ(drawing.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        // Of 200 columns 198 lie inside the two outermost, so the steps stand at 40/198, about
        // 20.2 %, then 40.4, 60.6 and 80.8.
        EXPECT_DOUBLE_EQ(drawing[i].percent, 40.0 * (i + 1) / (kWidth - 2) * 100.0);
    }
    EXPECT_DOUBLE_EQ(drawing.back().percent, 100.0);
    EXPECT_TRUE(ofStage(log, rsStretching).empty());
    // Sampling strictly before drawing.
    EXPECT_EQ(log.front().stage, rsSampling);
    EXPECT_EQ(log.back().stage, rsDrawing);
    // The reports alone would look the same if the picture never reached the target, so the pixels
    // are checked too.
    EXPECT_NE(Pixels(*target), std::vector<TColor32>(kWidth * kHeight, kStartColour));
}

// With an interval of almost 50 days the steps after the first are held back, while the closing
// 100 % is sent regardless of it. That leaves two reports in each stage, and the first of the
// drawing is still column 40.
TEST(RenderThread, ALongIntervalLeavesTheFirstStepAndTheClosingReportOfEachStage) {
    const auto file = CopyFixture(ShortWav(), "tone.wav");
    std::vector<Report> log;
    auto options = BasicOptions();
    options.OnProgress = logProgress(log);
    // Longer than the machine has been up, maybe: the first step of a stage
    // still reports at once.
    options.ProgressInterval = 0xFFFFFFF0u;
    auto target = startTarget();
    ThreadOutcome outcome;
    ASSERT_TRUE(RunToEnd(new TRavloThread(file.string(), target.get(), options), outcome));
    ASSERT_EQ(ofStage(log, rsSampling).size(), 2u);
    ASSERT_EQ(ofStage(log, rsDrawing).size(), 2u);
    EXPECT_DOUBLE_EQ(ofStage(log, rsDrawing)[0].percent, 40.0 / (kWidth - 2) * 100.0);
}

TEST(ProgressDue, CountsInUnsignedThirtyTwoBitTicks) {
    struct Row {
        std::uint32_t now, last, interval;
        bool due;
    };
    // The difference is taken modulo 2 to the 32nd: 5 minus 0xFFFFFFF0 gives 21, which is more
    // than 20 but not more than 21. The row 7, 7, 0 needs a rule of its own, since 0 is not
    // strictly more than 0 and interval 0 still has to report.
    const Row rows[] = {
        {1000, 0, 500, true},    // first report of a stage: last is 0
        {1000, 600, 500, false}, // 400 ms passed
        {1100, 600, 500, false}, // exactly the interval: not strictly more
        {1101, 600, 500, true},
        {5, 0xFFFFFFF0u, 20, true}, // 21 ms across the wrap
        {5, 0xFFFFFFF0u, 21, false},
        {7, 7, 0, true}, // interval 0: every eligible step
        {8, 7, 0, true},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ravlo::detail::ProgressDue(r.now, r.last, r.interval), r.due)
            << r.now << " " << r.last << " " << r.interval;
    }
}

// Cancel ends the reports and the picture but not the decoding, so the complete samples can still
// be stored. Abandon, in the next test, ends the decoding as well.
TEST(RenderThread, CancelAtTheFirstReportLeavesTheTargetButStillCachesTheSamples) {
    const auto file = CopyFixture(ShortMp3(), "tone.mp3");
    std::vector<Report> log;
    bool pictureReady = false;
    auto options = BasicOptions();
    options.OnProgress = logProgress(log, 1);
    options.OnPictureReady = [&](const std::string&, TBitmap32&, std::uint32_t) {
        pictureReady = true;
        return true;
    };
    options.StoreInTag = true;
    auto target = startTarget();
    const auto before = Pixels(*target);
    ThreadOutcome outcome;
    ASSERT_TRUE(RunToEnd(new TRavloThread(file.string(), target.get(), options), outcome));
    // No report follows the one that cancelled, even though decoding goes on.
    EXPECT_EQ(log.size(), 1u);
    EXPECT_FALSE(pictureReady);
    EXPECT_TRUE(outcome.terminated);
    EXPECT_EQ(Pixels(*target), before);
    // Decoding ran to its end and the samples went into the file's tag.
    EXPECT_EQ(outcome.report.origin, SampleOrigin::extraction);
    EXPECT_TRUE(outcome.report.tagWritten);
    const auto bytes = FileBytes(file);
    // Stops before the three-byte string below could read past the end of a shorter file.
    ASSERT_GE(bytes.size(), 3u);
    // An ID3v2 tag stands at the front of the file, so its three letters come before the audio
    // data.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "ID3");
}

// Abandoning, as a closing window does when asked a second time, stops the
// decode where it is: no picture, nothing stored, the file as it was.
TEST(RenderThread, AbandonAtTheFirstReportStopsDecodingAndStoresNothing) {
    const auto file = CopyFixture(ShortMp3(), "tone.mp3");
    const auto untouched = FileBytes(file);
    std::vector<Report> log;
    // Declared ahead of the handler and filled in later: the constructor takes the finished
    // options, while the handler inside them needs the thread. No report comes before Resume, so
    // the pointer is set by the time it is used.
    TRavloThread* thread = nullptr;
    const TSampleProgressEvent logged = logProgress(log);
    auto options = BasicOptions();
    options.OnProgress = [&](const std::string& name, double percent, bool& cancel,
                             TSampleRenderStage stage, std::uint32_t tag) {
        // The cancel flag is left alone, so Abandon by itself has to stop the thread.
        thread->Abandon();
        return logged(name, percent, cancel, stage, tag);
    };
    options.StoreInTag = true;
    auto target = startTarget();
    const auto before = Pixels(*target);
    thread = new TRavloThread(file.string(), target.get(), options);
    ThreadOutcome outcome;
    ASSERT_TRUE(RunToEnd(thread, outcome));
    ASSERT_EQ(log.size(), 1u);
    // The report came in the middle of decoding.
    EXPECT_EQ(log[0].stage, rsSampling);
    // Below 100 rules out the closing report, which would mean that decoding had already finished.
    EXPECT_LT(log[0].percent, 100.0);
    EXPECT_TRUE(outcome.terminated);
    EXPECT_EQ(Pixels(*target), before);
    EXPECT_EQ(outcome.report.origin, SampleOrigin::none);
    EXPECT_FALSE(outcome.report.tagWritten);
    // StoreInTag is on, so a tag written in spite of the abandoning would show as a difference in
    // the bytes.
    EXPECT_EQ(FileBytes(file), untouched);
}

// What the OnPictureReady handler does in a row of the table below.
enum class ReadyHandler { returnsFalse, raises, drawsMark, returnsTrue };

struct ReadyCase {
    // Also serves as the googletest parameter name, so it must be free of spaces and punctuation
    // and differ from row to row.
    const char* name;
    ReadyHandler handler;
    bool handedBack;
};

class PictureReady : public ::testing::TestWithParam<ReadyCase> {};

// The handler sees the finished picture before the target does. Only a returned false keeps it
// from the target; an exception counts as consent and does not end the run.
TEST_P(PictureReady, DecidesTheHandBack) {
    const auto& row = GetParam();
    const auto file = CopyFixture(ShortWav(), "tone.wav");
    constexpr TColor32 kMark = 0xFF123456;
    int calls = 0;
    bool onMain = false;
    auto options = BasicOptions();
    options.Tag = 5;
    options.OnPictureReady = [&](const std::string& name, TBitmap32& bitmap, std::uint32_t tag) {
        ++calls;
        onMain = IsMainThread();
        EXPECT_EQ(name, file.string());
        EXPECT_EQ(tag, 5u);
        EXPECT_EQ(bitmap.Width(), kWidth);
        switch (row.handler) {
        case ReadyHandler::returnsFalse:
            return false;
        case ReadyHandler::raises:
            throw std::runtime_error("viewer gone");
        case ReadyHandler::drawsMark:
            // Covers pixel (1, 1), which is read from the target afterwards: what the handler
            // draws into its bitmap has to arrive there with the picture.
            bitmap.FillRectS(TRect{0, 0, 3, 3}, kMark);
            return true;
        case ReadyHandler::returnsTrue:
            return true;
        }
        // None of the enumerators gets here; it gives the lambda a value on the path past the
        // switch.
        return true;
    };
    auto target = startTarget();
    const auto before = Pixels(*target);
    ThreadOutcome outcome;
    ASSERT_TRUE(RunToEnd(new TRavloThread(file.string(), target.get(), options), outcome));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    // The two sides must agree in both directions: a picture where none was due fails just as a
    // missing one does.
    EXPECT_EQ(Pixels(*target) != before, row.handedBack);
    EXPECT_EQ(target->Pixel(1, 1) == kMark, row.handler == ReadyHandler::drawsMark);
}

// The names come out like Handlers/PictureReady.DecidesTheHandBack/False, whose slashes TestFolder
// turns into underscores.
INSTANTIATE_TEST_SUITE_P(Handlers, PictureReady,
                         ::testing::Values(ReadyCase{"False", ReadyHandler::returnsFalse, false},
                                           ReadyCase{"Raises", ReadyHandler::raises, true},
                                           ReadyCase{"DrawsIntoItsBitmap", ReadyHandler::drawsMark,
                                                     true},
                                           ReadyCase{"True", ReadyHandler::returnsTrue, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RenderThread, AProgressHandlerThatRaisesNeitherCancelsNorStops) {
    const auto file = CopyFixture(ShortWav(), "tone.wav");
    int calls = 0;
    auto options = BasicOptions();
    // The return type is written out because a body that only throws would be deduced as void,
    // while the event expects a bool.
    options.OnProgress = [&](const std::string&, double, bool&, TSampleRenderStage,
                             std::uint32_t) -> bool {
        ++calls;
        throw std::runtime_error("caption gone");
    };
    auto target = startTarget();
    const auto before = Pixels(*target);
    ThreadOutcome outcome;
    ASSERT_TRUE(RunToEnd(new TRavloThread(file.string(), target.get(), options), outcome));
    // Every call throws, so a count above 5 shows that reports keep coming after the first
    // exception.
    EXPECT_GT(calls, 5);
    EXPECT_FALSE(outcome.terminated);
    EXPECT_NE(Pixels(*target), before);
}

TEST(RenderThread, ChangesToTheTargetWhileItRunsAreOverwrittenByTheHandBack) {
    const auto file = CopyFixture(ShortWav(), "tone.wav");
    auto target = startTarget();
    auto options = BasicOptions();
    bool changed = false;
    options.OnProgress = [&](const std::string&, double, bool&, TSampleRenderStage, std::uint32_t) {
        // Changes the target at the first report only, while the thread is already working on its
        // picture.
        if (!changed) {
            // The bitmap is itself the lock, so this Clear cannot overlap with other code that
            // holds it.
            std::lock_guard guard(*target);
            target->Clear(0xFFFFFFFF);
            changed = true;
        }
        return true;
    };
    ThreadOutcome outcome;
    ASSERT_TRUE(RunToEnd(new TRavloThread(file.string(), target.get(), options), outcome));
    // If the handler had never run, the corners would still show the start colour and the checks
    // below would prove nothing.
    ASSERT_TRUE(changed);
    // The corners hold no waveform: they show the copy taken at the start.
    EXPECT_EQ(target->Pixel(0, 0), kStartColour);
    EXPECT_EQ(target->Pixel(kWidth - 1, kHeight - 1), kStartColour);
}

struct BackgroundCase {
    double antialiasing;
    bool cleared;
};

class ThreadBackground : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(ThreadBackground, ClearsTheTargetOnlyAtAntialiasingExactlyZero) {
    const auto [antialiasing, cleared] = GetParam();
    const auto file = CopyFixture(ShortWav(), "tone.wav");
    auto options = BasicOptions(antialiasing);
    auto target = startTarget();
    ThreadOutcome outcome;
    ASSERT_TRUE(RunToEnd(new TRavloThread(file.string(), target.get(), options), outcome));
    // The corner lies outside the waveform, so it shows the background alone: BackgroundColor at
    // level 0, the target's own colour at 0.5 and -1, although both are below 1 as well.
    EXPECT_EQ(target->Pixel(0, 0), cleared ? options.BackgroundColor : kStartColour);
}

INSTANTIATE_TEST_SUITE_P(Levels, ThreadBackground,
                         ::testing::Values(BackgroundCase{0.0, true}, BackgroundCase{0.5, false},
                                           BackgroundCase{-1.0, false}, BackgroundCase{1.0, false},
                                           BackgroundCase{2.0, false}));

// Having nothing to draw is an ordinary end: OnTerminate still runs and RunToEnd returns true,
// while neither of the two events fires.
TEST(RenderThread, WithoutSamplesNothingIsReportedOrHandedBack) {
    const auto folder = TestFolder();
    struct Row {
        const char* what;
        std::string file;
    };
    const Row rows[] = {{"missing file", (folder / "absent.mp3").string()}, {"empty name", ""}};
    for (const auto& row : rows) {
        // Shared by both handlers, so one check covers progress and picture alike.
        int events = 0;
        auto options = BasicOptions();
        options.OnProgress = [&](const std::string&, double, bool&, TSampleRenderStage,
                                 std::uint32_t) {
            ++events;
            return true;
        };
        options.OnPictureReady = [&](const std::string&, TBitmap32&, std::uint32_t) {
            ++events;
            return true;
        };
        auto target = startTarget();
        const auto before = Pixels(*target);
        ThreadOutcome outcome;
        ASSERT_TRUE(RunToEnd(new TRavloThread(row.file, target.get(), options), outcome))
            << row.what;
        EXPECT_EQ(events, 0) << row.what;
        EXPECT_EQ(Pixels(*target), before) << row.what;
        EXPECT_EQ(outcome.report.origin, SampleOrigin::none) << row.what;
    }
}

// The supersampled picture is never allocated whole, so its size is no
// limit; a level past the highest one drawn is what still fails.
TEST(RenderThread, ALevelPastTheHighestEndsTheThreadWithoutHandBack) {
    const auto file = CopyFixture(ShortWav(), "tone.wav");
    // For 2000 columns this level would mean a supersampled width of 2,000,000,000.
    auto options = BasicOptions(1e6);
    TBitmap32 target(2000, 2000);
    target.Clear(kStartColour);
    bool pictureReady = false;
    options.OnPictureReady = [&](const std::string&, TBitmap32&, std::uint32_t) {
        pictureReady = true;
        return true;
    };
    ThreadOutcome outcome;
    ASSERT_TRUE(RunToEnd(new TRavloThread(file.string(), &target, options), outcome));
    // The failure stays with the thread as its FatalException, and the thread still ends through
    // OnTerminate, so RunToEnd does not time out.
    EXPECT_TRUE(outcome.fatal);
    EXPECT_FALSE(pictureReady);
    EXPECT_EQ(target.Pixel(1000, 1000), kStartColour);
}

// --- the device-bitmap thread ---

void fillDevice(TBitmap& bitmap, int width, int height, TColor32 colour) {
    // The thread reloads a device bitmap in 32 bits, so starting from 24 lets the format
    // afterwards tell whether it was reloaded.
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bitmap.ScanLine(y)[x] = colour & 0x00FFFFFF;
        }
    }
}

TEST(DeviceBitmapThread, DrawsAndReloadsTheDeviceBitmapIn32Bits) {
    const auto file = CopyFixture(ShortWav(), "tone.wav");
    TBitmap device;
    fillDevice(device, kWidth, kHeight, kStartColour);
    ThreadOutcome outcome;
    ASSERT_TRUE(RunToEnd(new TRavloTBitmapThread(file.string(), &device, BasicOptions()), outcome));
    EXPECT_EQ(device.PixelFormat(), pf32bit);
    EXPECT_EQ(device.Width(), kWidth);
    TBitmap32 result;
    result.Assign(device);
    // The top byte is masked off on both sides because the 24-bit source carried no alpha; only
    // the three colour channels are compared.
    EXPECT_EQ(result.Pixel(0, 0) & 0x00FFFFFF, kStartColour & 0x00FFFFFF);
    int painted = 0; // the centre line at least crosses the whole picture
    for (const TColor32 pixel : Pixels(result)) {
        // Adds 1 for each pixel whose colour differs from the start colour and 0 for the others.
        painted += (pixel & 0x00FFFFFF) != (kStartColour & 0x00FFFFFF);
    }
    // Asks for 198 pixels, one per column without the two outermost.
    EXPECT_GE(painted, kWidth - 2);
}

// The reload happens even when there is nothing to draw: the format changes to 32 bits while the
// colours stay the same. Both pictures are read through TBitmap32, so the change of format does
// not disturb the comparison.
TEST(DeviceBitmapThread, WithoutSamplesReloadsItsOwnPictureWithoutPictureReady) {
    const auto folder = TestFolder();
    TBitmap device;
    fillDevice(device, kWidth, kHeight, kStartColour);
    TBitmap32 before;
    before.Assign(device);
    bool pictureReady = false;
    auto options = BasicOptions();
    options.OnPictureReady = [&](const std::string&, TBitmap32&, std::uint32_t) {
        pictureReady = true;
        return true;
    };
    ThreadOutcome outcome;
    ASSERT_TRUE(RunToEnd(
        new TRavloTBitmapThread((folder / "absent.wav").string(), &device, options), outcome));
    EXPECT_FALSE(pictureReady);
    EXPECT_EQ(device.PixelFormat(), pf32bit); // reloaded
    TBitmap32 after;
    after.Assign(device);
    EXPECT_EQ(Pixels(after), Pixels(before));
}

// The audio file is good here, so the missing size of the bitmap is the only thing out of the
// ordinary, and the thread must still come to its end.
TEST(DeviceBitmapThread, AnEmptyDeviceBitmapStaysEmpty) {
    const auto file = CopyFixture(ShortWav(), "tone.wav");
    TBitmap device;
    ThreadOutcome outcome;
    ASSERT_TRUE(RunToEnd(new TRavloTBitmapThread(file.string(), &device, BasicOptions()), outcome));
    EXPECT_TRUE(device.Empty());
}

TEST(DeviceBitmapThread, CancelLeavesTheDeviceBitmapUntouched) {
    const auto file = CopyFixture(ShortWav(), "tone.wav");
    TBitmap device;
    fillDevice(device, kWidth, kHeight, kStartColour);
    std::vector<Report> log;
    auto options = BasicOptions();
    options.OnProgress = logProgress(log, 1);
    ThreadOutcome outcome;
    ASSERT_TRUE(RunToEnd(new TRavloTBitmapThread(file.string(), &device, options), outcome));
    EXPECT_EQ(log.size(), 1u);
    // Still 24 bits, so after a cancel not even the reload seen without samples takes place.
    EXPECT_EQ(device.PixelFormat(), pf24bit);
}

// --- many threads, one target ---

// Counts destructions so the test can see every thread free itself.
struct Lifetimes {
    // Guards alive, which is raised where a thread object is created and lowered where it is
    // destroyed, possibly on different threads.
    std::mutex lock;
    std::condition_variable cv;
    int alive = 0;
};

class CountedThread : public TRavloThread {
public:
    CountedThread(const std::string& file, TBitmap32* target, const TSamplePictureOptions& options,
                  std::shared_ptr<Lifetimes> lifetimes)
        : TRavloThread(file, target, options), lifetimes_(std::move(lifetimes)) {
        std::lock_guard guard(lifetimes_->lock);
        ++lifetimes_->alive;
    }
    // Lowers the count under the lock, so the waiting test cannot miss the change between checking
    // alive and going to sleep.
    ~CountedThread() override {
        std::lock_guard guard(lifetimes_->lock);
        --lifetimes_->alive;
        lifetimes_->cv.notify_all();
    }

private:
    // Shared with the test, so the counter exists for as long as any thread object still has to
    // report its destruction.
    std::shared_ptr<Lifetimes> lifetimes_;
};

// Each picture carries its thread's number in pixel (0, 0), so the target can be traced to one
// thread. Three things are checked in turn: every thread finishes and is destroyed, the target
// equals one whole picture, and the recorded order of events agrees with the last hand-back being
// the one that shows.
TEST(RenderThread, FiftyThreadsIntoOneTargetFinishFreeThemselvesAndTheLastHandBackWins) {
    constexpr int kThreads = 50;
    const auto file = CopyFixture(ShortWav(1.0), "tone.wav");
    auto lifetimes = std::make_shared<Lifetimes>();
    auto target = startTarget();
    std::map<std::uint32_t, std::vector<TColor32>> pictures; // by Tag, as handed over
    // The main thread's view, in order: a thread's picture ready (its
    // hand-back follows), or a thread ended (its hand-back has happened),
    // with the number the target's corner then shows.
    struct MainEvent {
        bool ended;
        std::uint32_t tag;
        std::uint32_t shown;
    };
    std::vector<MainEvent> events;
    int finished = 0;
    int reports = 0;

    TSynchronizeLoop loop;
    for (int i = 0; i < kThreads; ++i) {
        // Threads 0, 3, 6 and so on up to 48, 17 in all, draw at factor 2 and the rest at 1, so
        // both kinds are among the competitors.
        auto options = BasicOptions(i % 3 == 0 ? 2.0 : 1.0);
        // The largest product is 49 * 5 = 245, which fits into the green byte after the shift, so
        // each thread gets a green of its own.
        options.LeftColor = 0xFF000000u | static_cast<TColor32>(i * 5 << 8);
        options.Tag = static_cast<std::uint32_t>(i);
        options.OnProgress = [&](const std::string&, double, bool&, TSampleRenderStage,
                                 std::uint32_t) {
            ++reports;
            return true;
        };
        // Each picture carries its thread's number in a corner pixel.
        options.OnPictureReady = [&](const std::string&, TBitmap32& bitmap, std::uint32_t tag) {
            // Marked before the copy is taken, so the stored picture includes the number and can
            // equal the target pixel for pixel.
            bitmap.SetPixel(0, 0, 0xFF000000u | tag);
            pictures[tag] = Pixels(bitmap);
            events.push_back({false, tag, 0});
            return true;
        };
        auto* thread = new CountedThread(file.string(), target.get(), options, lifetimes);
        // The number is captured by value because the handler runs after the loop has moved on.
        thread->OnTerminate = [&, i] {
            ++finished;
            events.push_back(
                {true, static_cast<std::uint32_t>(i), target->Pixel(0, 0) & 0x00FFFFFF});
        };
        // The last use of the pointer: from here on the thread may end and free itself at any
        // time.
        thread->Resume();
    }
    ASSERT_TRUE(loop.RunUntil([&] { return finished == kThreads; }, std::chrono::seconds(300)));
    {
        // OnTerminate runs just before a thread frees itself, so fifty finished threads need not
        // be destroyed yet. This waits for the destructors.
        std::unique_lock guard(lifetimes->lock);
        ASSERT_TRUE(lifetimes->cv.wait_for(guard, std::chrono::seconds(60),
                                           [&] { return lifetimes->alive == 0; }));
    }
    EXPECT_EQ(pictures.size(), static_cast<std::size_t>(kThreads));
    EXPECT_GT(reports, kThreads);
    // The target is one thread's whole picture, not a mixture.
    const std::uint32_t winner = target->Pixel(0, 0) & 0x00FFFFFF;
    // Stops before the lookup below, which would add an empty picture for an unknown number. An
    // untouched corner fails here too: 0x202020 is 2105376, not a thread's number.
    ASSERT_TRUE(pictures.count(winner)) << winner;
    EXPECT_EQ(Pixels(*target), pictures[winner]);

    // Hand-backs run on the main thread, each after its thread's picture was
    // ready and before that thread ended. A thread that ended before another
    // one's picture was ready handed back earlier, so it can no longer show.
    const auto at = [&](bool ended, std::uint32_t tag) {
        // Gives the position in the order of events, or the size of the list when there is no such
        // event; a picture that was never ready therefore fails the first check in the loop.
        const auto found = std::find_if(events.begin(), events.end(), [&](const MainEvent& e) {
            return e.ended == ended && e.tag == tag;
        });
        return found - events.begin();
    };
    // Two events for each thread, its picture ready and its end, make 100.
    ASSERT_EQ(events.size(), static_cast<std::size_t>(2 * kThreads));
    // If thread 3 is ready and ends at positions 0 and 1, and thread 7 at 2 and 3, the target must
    // not show 3 when 7 ends, because 1 is less than 2. If 7 is ready and ends while 3 is still
    // between its two events, 3 may end showing either number.
    for (std::size_t k = 0; k < events.size(); ++k) {
        const MainEvent& e = events[k];
        if (!e.ended) {
            continue;
        }
        EXPECT_LT(at(false, e.tag), static_cast<std::ptrdiff_t>(k)) << e.tag;
        // What shows when a thread ends is its own picture or a later one.
        EXPECT_FALSE(at(true, e.shown) < at(false, e.tag))
            << "thread " << e.tag << " ended showing " << e.shown << ", which had ended before";
    }
    // So the winner's hand-back came last: no picture was ready after the
    // winner ended.
    for (std::size_t k = static_cast<std::size_t>(at(true, winner)) + 1; k < events.size(); ++k) {
        EXPECT_TRUE(events[k].ended)
            << "thread " << events[k].tag << " handed back after " << winner;
    }
}

} // namespace
