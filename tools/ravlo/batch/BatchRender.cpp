#include "batch/BatchRender.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "batch/BatchReport.h"
#include "batch/BatchWorker.h"
#include "batch/InputWalk.h"
#include "batch/KeyedLocks.h"
#include "batch/StopSignal.h"
#include "batch/WorkQueue.h"
#include "commands/AudioSession.h"
#include "commands/Commands.h"
#include "commands/PictureSettings.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/io/ConvertError.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace ravlo::cli {
namespace {

using namespace std::chrono_literals;

// Each worker's next files wait here; a few are enough to keep it busy.
constexpr std::size_t kQueuedPerWorker = 2;

int jobCount(const BatchArgs& batch) {
    if (batch.jobs > 0)
        return batch.jobs;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

// The waveform data's names mirror the pictures': the pattern's ".png"
// becomes ".dat", or ".dat" is added to a pattern that names no PNG.
std::string dataPattern(const std::string& picturePattern) {
    constexpr std::string_view png = ".png";
    if (picturePattern.ends_with(png))
        return picturePattern.substr(0, picturePattern.size() - png.size()) + ".dat";
    return picturePattern + ".dat";
}

// The drawing would make no column at all: every file would fail alike.
bool tooNarrow(const PictureArgs& picture, const TBitmap32& start) {
    const double factor = picture.aa >= 1.0 ? picture.aa : 1.0;
    return std::trunc(start.Width() * factor) < 3;
}

// Feeds the queue from the walk until it ends or Ctrl-C; keeps the bar
// moving while the workers are busy. True when stopped early.
bool feed(InputWalk& walk, WorkQueue<InputItem>& queue, BatchReport& report) {
    InputItem item;
    while (!StopSignal::requested() && walk.next(item)) {
        while (!queue.push(item, 100ms)) {
            report.tick();
            if (StopSignal::requested())
                return true;
        }
    }
    return StopSignal::requested();
}

// glibc raises its threshold for giving big blocks straight back to the
// system each time one is freed; a worker's big decoding buffers then stay
// in its heap after the file, about 12 MB a worker. A fixed threshold keeps
// a batch of any length at the memory of one file plus a little a worker.
void returnBigBlocksToTheSystem() {
#if defined(__GLIBC__)
    constexpr int kBigBlock = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, kBigBlock);
#endif
}

// The workers take files from the queue until it is closed and drained, or
// Ctrl-C. They are started with SIGINT blocked, which they keep: only the
// thread that walks the inputs takes it.
std::vector<std::thread> startWorkers(const std::vector<std::unique_ptr<BatchWorker>>& workers,
                                      WorkQueue<InputItem>& queue, BatchReport& report) {
    std::vector<std::thread> threads;
    StopSignal::blockOnThisThread(true);
    for (const auto& worker : workers) {
        threads.emplace_back([&queue, &report, worker = worker.get()] {
            while (auto item = queue.pop()) {
                if (StopSignal::requested())
                    break;
                try {
                    worker->render(*item);
                } catch (const std::exception& e) {
                    // Out of memory and the like: this file fails, the
                    // batch goes on.
                    report.finished(item->path, FileOutcome::failed, e.what());
                }
            }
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
    if (tooNarrow(picture, start)) {
        std::cerr << "ravlo render: the picture is too narrow for a column (width x --aa below "
                     "3)\n";
        return kExitUsage;
    }
    const std::vector<std::string> extensions =
        batch.extensions.empty() ? InputWalk::defaultExtensions() : batch.extensions;

    const bool terminal = StderrIsTerminal();
    // The total costs a second walk of the folders; only the bar shows it.
    BatchReport report(std::cout, std::cerr, terminal,
                       terminal ? InputWalk::count(inputs, extensions) : std::nullopt);

    returnBigBlocksToTheSystem();
    // The library is set up and bound once, here, before any worker runs,
    // and ends after the last one.
    AudioSession audio(AudioSession::Device::noSound);

    const int jobs = jobCount(batch);
    StopSignal stop;
    WorkQueue<InputItem> queue(kQueuedPerWorker * static_cast<std::size_t>(jobs));
    KeyedLocks locks;
    std::vector<std::unique_ptr<BatchWorker>> workers;
    for (int i = 0; i < jobs; ++i)
        workers.push_back(std::make_unique<BatchWorker>(picture, options, start, *names,
                                                        dataNames.get(), locks, report));
    std::vector<std::thread> threads = startWorkers(workers, queue, report);

    InputWalk walk(inputs, extensions, std::cin);
    const bool stopped = feed(walk, queue, report);
    if (stopped)
        report.note("ravlo render: stopping: the files in flight finish, no new ones start "
                    "(Ctrl-C again ends at once)");
    queue.close(stopped);
    for (auto& thread : threads)
        thread.join();

    const bool interrupted = stopped || StopSignal::requested();
    report.summary(interrupted);
    // As a shell reports a program ended by Ctrl-C.
    constexpr int kExitInterrupted = 130;
    if (interrupted)
        return kExitInterrupted;
    return report.anyFailed() ? kExitFailure : kExitSuccess;
}

} // namespace ravlo::cli
