// SPDX-License-Identifier: MIT

#include "commands/RenderThreaded.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/threads/SynchronizeLoop.h"
#include "renderer/RavloThread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <iomanip>
#include <iostream>
#include <string>
#include <utility>

namespace ravlo::cli {
namespace {

using Clock = std::chrono::steady_clock;
using ravlo::SampleOrigin;

// Reads the steady clock, so a change of the system time during a run cannot distort the result.
// The double keeps fractions of a millisecond, which PrintRenderStats shows to two decimals.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A stage that matches none of the cases gives an empty string, never null, so it can go straight
// to a stream. The longest name, "stretching", is 10 characters and exactly fills the field that
// ProgressBar::show reserves for it.
const char* stageName(TSampleRenderStage stage) {
    switch (stage) {
    case rsSampling:
        return "decoding";
    case rsDrawing:
        return "drawing";
    case rsStretching:
        return "stretching";
    }
    return "";
}

// One line on stderr, redrawn in place: "[#####.....]  50% decoding".
class ProgressBar {
public:
    void show(double percent, TSampleRenderStage stage) {
        constexpr int kCells = 30;
        // Keeps filled within 0 to kCells; a negative cell count would turn into a huge string
        // length in the casts below.
        const double clamped = std::clamp(percent, 0.0, 100.0);
        // Rounds to the nearest cell while the printed number is cut down: 50% fills 15 of 30
        // cells, and 99% gives 29.7, so the bar is already full beside "99%".
        const int filled = static_cast<int>(std::lround(clamped / 100.0 * kCells));
        // The carriage return goes back to the start of the line without clearing it. The padded
        // fields give each redraw the same length, so a short stage name overwrites a longer one
        // completely. Right alignment is restored at the end for the percentage of the next call.
        std::cerr << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
                  << std::string(static_cast<std::size_t>(kCells - filled), '.') << "] "
                  << std::setw(3) << static_cast<int>(clamped) << "% " << std::left << std::setw(10)
                  << stageName(stage) << std::right << std::flush;
        shown_ = true;
    }
    // Ends the redrawn line so that later output starts on its own, also when runThread leaves by
    // an exception. A run that showed no progress prints no blank line.
    ~ProgressBar() {
        if (shown_)
            std::cerr << "\n";
    }

private:
    bool shown_ = false;
};

// Runs a render thread to its end: the main-thread loop runs its events and
// hand-back, and OnTerminate (the last thing it runs) ends the loop.
DrawRun runThread(TRavloThread* thread, bool& pictureReady) {
    DrawRun run;
    const auto start = Clock::now();
    ProgressBar bar;
    // The handlers hold references to locals of this function. That works because runThread does
    // not return before OnTerminate has run, after which no more events come. They also replace
    // any OnProgress or OnPictureReady that came in with the caller's options.
    thread->Options.OnProgress = [&bar](const std::string&, double percent, bool&,
                                        TSampleRenderStage stage, std::uint32_t) {
        bar.show(percent, stage);
        return true;
    };
    // This event alone decides run.drawn: a thread that ends without raising it counts as not
    // having drawn.
    thread->Options.OnPictureReady = [&pictureReady](const std::string&, TBitmap32&,
                                                     std::uint32_t) {
        pictureReady = true;
        return true;
    };
    bool finished = false;
    std::exception_ptr failure;
    // The last chance to read the thread object, so the exception and the report are copied into
    // locals here. The pointer is captured by value, the results by reference.
    thread->OnTerminate = [&, thread] {
        finished = true;
        failure = thread->FatalException;
        run.report = thread->SampleReport;
    };
    TSynchronizeLoop loop;
    thread->Resume(); // the thread frees itself after OnTerminate
    // OnTerminate runs inside this loop, on the thread that also tests finished, so a plain bool
    // is enough. From here on thread may already be freed and must not be used.
    loop.RunUntil([&] { return finished; });
    // What ended the thread (a picture too large to allocate, say) reaches
    // the caller as the routines' own exceptions do, not as "no samples".
    if (failure)
        std::rethrow_exception(failure);
    run.drawn = pictureReady;
    run.totalMs = msSince(start);
    return run;
}

TSamplePictureOptions threadOptions(TSamplePictureOptions options) {
    // Redrawing the bar more often than this only costs the worker waits.
    options.ProgressInterval = 100;
    return options;
}

} // namespace

// Mode.stats is not consulted: the report is filled on both paths, directly by the routine or
// through OnTerminate, and the caller decides whether to print it.
DrawRun Draw32AsAsked(const std::string& FileName, TBitmap32& Picture,
                      const TSamplePictureOptions& Options, const DrawMode& Mode) {
    if (Mode.threaded) {
        bool pictureReady = false;
        // The raw pointer has no owner here: the thread deletes itself once it has run, so neither
        // this function nor runThread may delete it.
        return runThread(new TRavloThread(FileName, &Picture, threadOptions(Options)),
                         pictureReady);
    }
    DrawRun run;
    const auto start = Clock::now();
    run.drawn = DrawSamplePicture32(FileName, Picture, Options, run.report);
    run.totalMs = msSince(start);
    return run;
}

// Same two paths as Draw32AsAsked, with the thread class and the routine that take a device
// bitmap.
DrawRun DrawDeviceAsAsked(const std::string& FileName, TBitmap& Device,
                          const TSamplePictureOptions& Options, const DrawMode& Mode) {
    if (Mode.threaded) {
        bool pictureReady = false;
        return runThread(new TRavloTBitmapThread(FileName, &Device, threadOptions(Options)),
                         pictureReady);
    }
    DrawRun run;
    const auto start = Clock::now();
    run.drawn = DrawSamplePicture(FileName, Device, Options, run.report);
    run.totalMs = msSince(start);
    return run;
}

void PrintRenderStats(std::ostream& Out, const DrawRun& Run) {
    const auto& r = Run.report;
    const char* origin = "none";
    switch (r.origin) {
    case SampleOrigin::tag:
        origin = "tag";
        break;
    case SampleOrigin::thumbDatabase:
        origin = "database";
        break;
    case SampleOrigin::extraction:
        origin = "decoder";
        break;
    case SampleOrigin::none:
        break;
    }
    // Drawing has no timer of its own; it is what remains of the total. With 120 ms in total and
    // steps of 20, 75 and 5 ms, "draw ms" is 20.00. On a render thread that remainder also holds
    // thread start and waiting time. The max below keeps it from going negative.
    const double steps =
        r.ms.tagRead + r.ms.databaseRead + r.ms.extraction + r.ms.tagWrite + r.ms.databaseWrite;
    Out << "samples: " << origin << "\n"
        << "stored in tag: " << (r.tagWritten ? "yes" : "no") << "\n"
        << "stored in database: " << (r.databaseWritten ? "yes" : "no") << "\n"
        << std::fixed << std::setprecision(2) << "tag read ms: " << r.ms.tagRead << "\n"
        << "database read ms: " << r.ms.databaseRead << "\n"
        << "decode ms: " << r.ms.extraction << "\n"
        << "tag write ms: " << r.ms.tagWrite << "\n"
        << "database write ms: " << r.ms.databaseWrite << "\n"
        << "draw ms: " << std::max(0.0, Run.totalMs - steps) << "\n"
        << "total ms: " << Run.totalMs << "\n";
    Out.unsetf(std::ios::fixed);
}

void PrintCacheStepErrors(std::ostream& Out, const std::string& Prefix,
                          const ravlo::RenderReport& Report) {
    const auto& e = Report.errors;
    // Points at the strings inside Report instead of copying them. The order of the table is the
    // order of the printed lines.
    const std::pair<const char*, const std::string*> steps[] = {
        {"the tag could not be read", &e.tagRead},
        {"the thumbnail database could not be read", &e.databaseRead},
        {"the file could not be decoded", &e.extraction},
        {"samples not stored in the tag", &e.tagWrite},
        {"samples not stored in the thumbnail database", &e.databaseWrite},
    };
    for (const auto& [what, why] : steps) {
        // An empty message is the mark of a step that did not fail, so it gets no line.
        if (!why->empty())
            Out << Prefix << ": " << what << ": " << *why << "\n";
    }
}

} // namespace ravlo::cli
