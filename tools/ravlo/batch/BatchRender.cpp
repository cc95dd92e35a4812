// SPDX-License-Identifier: MIT

#include "batch/BatchRender.h"

#include "batch/BatchReport.h"
#include "batch/BatchSetup.h"
#include "batch/BatchWorker.h"
#include "batch/ExtractionShare.h"
#include "batch/InputWalk.h"
#include "batch/KeyedLocks.h"
#include "batch/LongestFirst.h"
#include "batch/OutputNames.h"
#include "batch/StopSignal.h"
#include "batch/TargetClaims.h"
#include "batch/WorkQueue.h"
#include "commands/AudioSession.h"
#include "commands/Commands.h"
#include "commands/OutputGuard.h"
#include "commands/PictureSettings.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/io/ConvertError.h"
#include "platform/io/FileReplacement.h"
#include "platform/io/Files.h"
#include "renderer/DatabaseFlush.h"
#include "renderer/Ravlo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace ravlo::cli {
namespace {

using namespace std::chrono_literals;

// Each worker's next files wait here; a few are enough to keep it busy.
constexpr std::size_t kQueuedPerWorker = 2;

// The bytes of the files found and not yet taken by a worker; exact once
// the walk has found them all.
struct Unstarted {
    std::atomic<std::uintmax_t> bytes{0};
    std::atomic<bool> allFound{false};
};

int jobCount(const BatchArgs& batch) {
    return batch.jobs > 0 ? batch.jobs : DefaultJobCount();
}

// Ctrl-C, or as many failures as --max-failures allows.
bool stopWanted(const BatchReport& report) {
    return StopSignal::requested() || report.failureLimitReached();
}

// The waveform data's names mirror the pictures': the pattern's ".png"
// becomes ".dat", or ".dat" is added to a pattern that names no PNG.
std::string dataPattern(const std::string& picturePattern) {
    constexpr std::string_view png = ".png";
    if (picturePattern.ends_with(png))
        return picturePattern.substr(0, picturePattern.size() - png.size()) + ".dat";
    return picturePattern + ".dat";
}

// How far the walk got.
struct Fed {
    bool stopped = false;   // a stop was wanted when it ended
    bool walkEnded = false; // every input was queued
    std::size_t files = 0;  // inputs queued
};

// Feeds the queue from the walk until it ends or Ctrl-C; keeps the bar
// moving while the workers are busy. The files found meanwhile wait in
// `order`, the largest handed over first. Once the failure limit stops it,
// the walk is asked for one more input, so that a limit reached on the last
// file is told from one that left files untried; not of a list on standard
// input, which may wait for a writer that has not finished.
Fed feed(InputWalk& walk, WorkQueue<InputItem>& queue, BatchReport& report, OutputGuard& guard,
         LongestFirst& order, Unstarted& unstarted, bool listOnStdin) {
    Fed fed;
    bool walking = true;
    const auto handOver = [&](std::chrono::milliseconds wait) {
        if (!queue.push(order.largest(), wait)) {
            return false;
        }
        order.dropLargest();
        ++fed.files;
        return true;
    };
    while (!stopWanted(report)) {
        // The walk runs ahead until the window is full, so the first files
        // handed over are the largest and their share of the whole is
        // known; then whatever fits is handed over at once, so a walk that
        // waits (a list on standard input, a window of one) keeps the
        // workers busy.
        while (!order.empty() && (!walking || order.full()) && handOver(0ms)) {
        }
        if (walking && !order.full()) {
            InputItem item;
            if (walk.next(item)) {
                // Known as an input before any worker writes an output for it.
                guard.addInput(item.path);
                // What a killed run left beside the audio (a tag's or a
                // database's temporary where the file system makes no
                // unnamed ones) goes with the next run over the folder,
                // whatever that run writes.
                ravlo::io::RemoveStaleTemporaries(ravlo::io::ExtractFilePath(item.path));
                unstarted.bytes += item.bytes;
                order.add(std::move(item));
                continue;
            }
            walking = false;
            unstarted.allFound = true;
        }
        if (order.empty()) {
            fed.walkEnded = true;
            fed.stopped = stopWanted(report);
            return fed;
        }
        if (!handOver(100ms)) {
            report.tick();
        }
    }
    fed.stopped = true;
    if (walking && order.empty() && !listOnStdin && !StopSignal::requested()) {
        InputItem item;
        fed.walkEnded = !walk.next(item);
    } else {
        fed.walkEnded = !walking && order.empty();
    }
    return fed;
}

// How many found files may wait to be ordered by size: enough for a
// library's folder of albums, little memory for their names. One worker
// gains nothing from the order, and a list read from standard input keeps
// its order, as it may be given while the batch runs.
std::size_t orderWindow(const std::vector<std::string>& inputs, int jobs) {
    constexpr std::size_t kOrderedFiles = 4096;
    if (jobs <= 1)
        return 1;
    for (const auto& input : inputs)
        if (input == "-")
            return 1;
    return kOrderedFiles;
}

// The workers still running, so the walking thread can keep the bar moving
// and answer Ctrl-C while it waits for them.
class RunningWorkers {
public:
    explicit RunningWorkers(int count) : running_(count) {}
    void oneEnded() {
        std::lock_guard guard(lock_);
        --running_;
        ended_.notify_all();
    }
    // False when some still run after Wait.
    bool waitAllEnded(std::chrono::milliseconds wait) {
        std::unique_lock guard(lock_);
        return ended_.wait_for(guard, wait, [&] { return running_ == 0; });
    }

private:
    std::mutex lock_;
    std::condition_variable ended_;
    int running_;
};

std::string inFlightText(std::size_t files) {
    return std::to_string(files) + (files == 1 ? " file" : " files") + " in flight";
}

// Waits for the workers, redrawing the bar. A stop asked for meanwhile
// drops the files not yet started and says so at once; Noted tells it was
// said already.
void awaitWorkers(RunningWorkers& running, WorkQueue<InputItem>& queue, BatchReport& report,
                  bool noted) {
    while (!running.waitAllEnded(100ms)) {
        report.tick();
        if (!noted && stopWanted(report)) {
            queue.close(true);
            if (StopSignal::requested())
                report.note("ravlo render: stopping: " + inFlightText(report.inFlight()) +
                            " (Ctrl-C again ends at once)");
            noted = true;
        }
    }
}

// A file named on the command line whose picture or waveform data would be
// that file itself: a usage error, told before anything is drawn.
std::string namedInputAsOutput(const std::vector<std::string>& inputs, const OutputNames& names,
                               const OutputNames* dataNames) {
    for (const auto& input : inputs) {
        std::error_code ec;
        if (input == "-" || !std::filesystem::is_regular_file(input, ec))
            continue;
        const std::string relative = RelativeName(input);
        for (const OutputNames* each : {&names, dataNames}) {
            const std::string target = each ? each->target(relative) : std::string();
            if (!target.empty() && SameFile(target, input))
                return "the output " + target + " of " + input + " is the input " + input +
                       " itself: it would replace it";
        }
    }
    return {};
}

// The workers take files from the queue until it is closed and drained, or
// Ctrl-C. They are started with SIGINT blocked, which they keep: only the
// thread that walks the inputs takes it.
//
// The allocator gives each worker thread a heap of its own, and the big
// decoding buffers a file frees stay there for the next file: memory stays
// at one file's worth a worker however many files follow. Handing them back
// to the system after every file (a low mmap threshold, or malloc_trim)
// keeps no less memory but makes every file fault its buffers in afresh:
// 2.5 times the CPU a file with the threshold, a third more with the trim
// (bench/run measures the batch).
std::vector<std::thread> startWorkers(const std::vector<std::unique_ptr<BatchWorker>>& workers,
                                      WorkQueue<InputItem>& queue, BatchReport& report,
                                      RunningWorkers& running, Unstarted& unstarted) {
    std::vector<std::thread> threads;
    StopSignal::blockOnThisThread(true);
    const std::size_t jobs = workers.size();
    for (const auto& worker : workers) {
        threads.emplace_back([&queue, &report, &running, &unstarted, jobs, worker = worker.get()] {
            // A worker with no more files lends its thread to the long
            // files still being decoded.
            struct Ended {
                RunningWorkers& running;
                ~Ended() {
                    ravlo::OfferExtractionThreads(1);
                    running.oneEnded();
                }
            } ended{running};
            // The worker saves its folder's database about once a second,
            // and what is left when it is done.
            ravlo::DeferThumbDatabaseSaves(true);
            while (auto item = queue.pop()) {
                // Counted before it leaves, so its own share is of the
                // bytes it is one of.
                const std::uintmax_t before = unstarted.bytes.fetch_sub(item->bytes);
                if (stopWanted(report))
                    break;
                ravlo::SetThreadExtractionThreads(
                    ExtractionShare(queue.leftOnceClosed(), jobs, item->bytes,
                                    unstarted.allFound ? before : std::uintmax_t{0}),
                    true);
                try {
                    worker->render(*item);
                } catch (const std::exception& e) {
                    // Out of memory and the like: this file fails, the
                    // batch goes on.
                    report.finished(item->path, FileOutcome::failed, e.what());
                }
            }
            worker->finish();
        });
    }
    StopSignal::blockOnThisThread(false);
    return threads;
}

} // namespace

int RunBatchRender(const std::vector<std::string>& inputs, const PictureArgs& picture,
                   const BatchArgs& batch) {
    TSamplePictureOptions options;
    std::unique_ptr<OutputNames> names, dataNames;
    try {
        options = MakePictureOptions(picture);
        names = std::make_unique<OutputNames>(batch.outDir, batch.pattern);
        if (!batch.dataDir.empty())
            dataNames = std::make_unique<OutputNames>(batch.dataDir, dataPattern(batch.pattern));
    } catch (const EConvertError& e) {
        std::cerr << "ravlo render: bad colour: " << e.what() << "\n";
        return kExitUsage;
    } catch (const std::invalid_argument& e) {
        std::cerr << "ravlo render: " << e.what() << "\n";
        return kExitUsage;
    }
    TBitmap32 start;
    try {
        PrepareTarget(picture, start);
    } catch (const std::exception& e) {
        std::cerr << "ravlo render: cannot use the base picture: " << e.what() << "\n";
        return kExitFailure;
    }
    // The drawing would make no column at all: every file would fail alike.
    if (TooNarrowForAColumn(picture, start)) {
        std::cerr << "ravlo render: " << kTooNarrow << "\n";
        return kExitUsage;
    }
    const int jobs = jobCount(batch);
    if (const std::int64_t pixels = std::int64_t{start.Width()} * start.Height() * jobs;
        pixels > batch.maxPixels) {
        std::cerr << "ravlo render: the picture (" << start.Width() << "x" << start.Height()
                  << ") times " << jobs << " jobs is " << pixels
                  << " pixels, more than --max-pixels " << batch.maxPixels
                  << " (4 bytes each): give fewer --jobs, a smaller picture, or a larger "
                     "--max-pixels\n";
        return kExitUsage;
    }
    if (const std::string why = namedInputAsOutput(inputs, *names, dataNames.get()); !why.empty()) {
        std::cerr << "ravlo render: " << why << "\n";
        return kExitUsage;
    }
    // Every input the walk gives joins it; the starting picture is one too.
    OutputGuard guard;
    if (!picture.base.empty())
        guard.addInput(picture.base);
    const std::vector<std::string> extensions =
        batch.extensions.empty() ? InputWalk::defaultExtensions() : batch.extensions;
    // Told once, before any file is decoded, rather than for every file.
    for (const std::string& folder : {batch.outDir, batch.dataDir}) {
        if (folder.empty())
            continue;
        if (const std::string reason = CannotWriteInto(folder); !reason.empty()) {
            std::cerr << "ravlo render: cannot write into " << folder << ": " << reason << "\n";
            return kExitFailure;
        }
    }

    const bool terminal = StderrIsTerminal();
    // The total costs a second walk of the folders; only the bar shows it.
    const std::optional<WalkTotals> totals =
        terminal ? InputWalk::count(inputs, extensions) : std::nullopt;
    BatchReport report(std::cout, std::cerr, terminal,
                       totals ? std::optional<std::size_t>(totals->files) : std::nullopt,
                       totals ? std::optional<std::uintmax_t>(totals->bytes) : std::nullopt);
    report.setFailureLimit(batch.maxFailures);

    // The library is set up and bound once, here, before any worker runs,
    // and ends after the last one.
    AudioSession audio(AudioSession::Device::noSound);

    StopSignal stop;
    WorkQueue<InputItem> queue(kQueuedPerWorker * static_cast<std::size_t>(jobs));
    KeyedLocks locks;
    TargetClaims claims;
    const WorkerChoices choices{batch.skipExisting, batch.dataBits};
    std::vector<std::unique_ptr<BatchWorker>> workers;
    for (int i = 0; i < jobs; ++i)
        workers.push_back(std::make_unique<BatchWorker>(picture, options, start, *names,
                                                        dataNames.get(), locks, report, claims,
                                                        choices, guard));
    RunningWorkers running(jobs);
    Unstarted unstarted;
    std::vector<std::thread> threads = startWorkers(workers, queue, report, running, unstarted);

    InputWalk walk(inputs, extensions, std::cin, batch.nullSeparated ? '\0' : '\n');
    const bool listOnStdin = std::find(inputs.begin(), inputs.end(), "-") != inputs.end();
    LongestFirst order(orderWindow(inputs, jobs));
    const Fed fed = feed(walk, queue, report, guard, order, unstarted, listOnStdin);
    const bool stopped = fed.stopped;
    const bool interruptedEarly = stopped && StopSignal::requested();
    if (interruptedEarly)
        report.note("ravlo render: stopping: " + inFlightText(report.inFlight()) +
                    " (Ctrl-C again ends at once)");
    queue.close(stopped);
    awaitWorkers(running, queue, report, stopped);
    for (auto& thread : threads)
        thread.join();
    // Every decode has given back what it borrowed; what the workers lent
    // is taken back.
    ravlo::OfferExtractionThreads(-static_cast<int>(threads.size()));

    const bool interrupted = StopSignal::requested();
    // The limit stopped the batch only when it left files untried: reached
    // on the last file, every file had its turn.
    const bool untried = !fed.walkEnded || report.startedCount() < fed.files;
    report.summary(interrupted, untried);
    // As a shell reports a program ended by Ctrl-C.
    constexpr int kExitInterrupted = 130;
    if (interrupted)
        return kExitInterrupted;
    if (report.failureLimitReached() && untried)
        return kExitTooManyFailures;
    return report.anyFailed() ? kExitFailure : kExitSuccess;
}

} // namespace ravlo::cli
