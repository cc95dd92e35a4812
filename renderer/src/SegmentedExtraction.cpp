// SPDX-License-Identifier: MIT

#include "SegmentedExtraction.h"

#include "SpectrumLevels.h"
#include "renderer/BASSSampler.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ravlo::detail {
namespace {

constexpr std::int64_t kBlockFrames = 512;
// A stretch shorter than this (about 47 s at 44.1 kHz) would spend a
// noticeable share of its work on opening a handle and on the demuxing and
// pre-roll that place it.
constexpr std::int64_t kMinSegmentBlocks = 4096;
// As the one pass's progress steps: every 40 cache bytes.
constexpr std::int64_t kBatchBlocks = 20;
constexpr DWORD kSpectrumRequest = BASS_DATA_FFT512 | BASS_DATA_FFT_INDIVIDUAL;

struct Segment {
    std::int64_t first = 0;    // block
    std::int64_t planned = 0;  // blocks; the last one goes on to the end
    std::int64_t produced = 0; // blocks decoded
    bool claimed = false;      // a worker has taken it (under Shared::lock)
    bool unplaced = false;     // its handle could not be opened or placed
};

// What the workers share with the calling thread. `lock` guards
// `running`, the segments' claims and `failure`; the rest is atomic or
// owned by the worker that claimed it.
struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    // Batches finished, and the count at which the calling thread wants to
    // be woken: one batch from each running worker, as often in wall time
    // as the one pass steps. A wake per batch cost a cheap decode (PCM) a
    // fifth more CPU on eight workers, in wakes and in the lock.
    std::atomic<std::uint64_t> ticks{0};
    std::atomic<std::uint64_t> wakeAt{0};
    unsigned running = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> tooLong{false};
    std::atomic<std::int64_t> decodedBlocks{0};
    std::exception_ptr failure;
};

// Segments are claimed: a worker that ends one goes on into the next when
// nobody has it yet, on the same handle and without placing it again;
// otherwise it takes the middle of the longest stretch nobody has, as a
// worker that joins later does.
class Workers {
public:
    Workers(const SegmentedDecode& decode, TSampleCache& cache, const SampleExtractionHooks& hooks)
        : decode_(decode), cache_(cache), hooks_(hooks) {}

    std::vector<Segment> segments;
    Shared shared;
    // Pairs of the last segment past the length's promise (the length
    // was short of the decode); empty for an honest length.
    TSampleCache overflow;

    // Under shared.lock: the middle of the longest run of unclaimed
    // segments of at least `least`, claimed; -1 when there is none.
    std::ptrdiff_t claimMiddle(std::size_t least) {
        std::size_t bestStart = 0;
        std::size_t bestLength = 0;
        for (std::size_t i = 0; i < segments.size();) {
            if (segments[i].claimed) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < segments.size() && !segments[j].claimed) {
                ++j;
            }
            if (j - i > bestLength) {
                bestStart = i;
                bestLength = j - i;
            }
            i = j;
        }
        if (bestLength == 0 || bestLength < least) {
            return -1;
        }
        // A run at the very start has no worker coming towards it.
        const std::size_t at = bestStart == 0 ? 0 : bestStart + bestLength / 2;
        segments[at].claimed = true;
        return static_cast<std::ptrdiff_t>(at);
    }

    // A worker starting at segment `first` (claimed by the caller).
    void run(unsigned worker, std::size_t first) {
        try {
            work(worker, first);
        } catch (...) {
            std::lock_guard guard(shared.lock);
            if (!shared.failure) {
                shared.failure = std::current_exception();
            }
            shared.stop = true;
        }
        std::lock_guard guard(shared.lock);
        --shared.running;
        shared.changed.notify_all();
    }

private:
    void work(unsigned worker, std::size_t index) {
        DWORD handle = 0;
        std::unique_ptr<HandleRelease> own;
        bool placed = false; // the handle stands at segments[index].first
        while (!shared.stop) {
            Segment& segment = segments[index];
            if (!placed) {
                if (segment.first == 0) {
                    handle = decode_.firstHandle; // opened at the start, for this segment only
                } else {
                    if (!own) {
                        handle = OpenForDecoding(decode_.fileName, BASS_STREAM_PRESCAN);
                        if (handle == 0) {
                            segment.unplaced = true;
                            return;
                        }
                        own = std::make_unique<HandleRelease>(handle);
                    }
                    const QWORD position = static_cast<QWORD>(segment.first) * kBlockFrames * 4 *
                                           static_cast<QWORD>(decode_.channels);
                    if (!BassFunctions.BASS_ChannelSetPosition(handle, position, BASS_POS_BYTE)) {
                        segment.unplaced = true;
                        return;
                    }
                }
            }
            decodeSegment(worker, handle, segment);
            if (segment.produced < segment.planned) {
                return; // the data ended: nothing follows
            }
            std::lock_guard guard(shared.lock);
            if (index + 1 < segments.size() && !segments[index + 1].claimed) {
                segments[index + 1].claimed = true;
                ++index;
                placed = true;
                continue;
            }
            const std::ptrdiff_t next = claimMiddle(1);
            if (next < 0 || segments[static_cast<std::size_t>(next)].first == 0) {
                return;
            }
            index = static_cast<std::size_t>(next);
            placed = false;
        }
    }

    void decodeSegment(unsigned worker, DWORD handle, Segment& segment) {
        // The one pass stops once a pair leaves less than one more below
        // the bound; a picture that passes the limit is refused.
        const std::int64_t boundPairs =
            decode_.bound >= 2 ? static_cast<std::int64_t>((decode_.bound - 2) / 2 + 1) : 1;
        const std::int64_t last = std::min(segment.first + segment.planned, boundPairs);
        const std::int64_t inCache = static_cast<std::int64_t>(cache_.size() / 2);
        float buffer[513];
        while (segment.first + segment.produced < last && !shared.stop) {
            std::fill(std::begin(buffer), std::end(buffer), 0.0f);
            const DWORD consumed = RequestData(handle, buffer, kSpectrumRequest);
            if (consumed == 0) {
                break;
            }
            const LevelPair pair = SpectrumLevels(buffer, decode_.channels, consumed);
            const std::int64_t block = segment.first + segment.produced;
            if (block < inCache) {
                cache_[2 * static_cast<std::size_t>(block)] = pair.left;
                cache_[2 * static_cast<std::size_t>(block) + 1] = pair.right;
            } else {
                if (2 * static_cast<std::uint64_t>(block + 1) > decode_.limit) {
                    shared.tooLong = true;
                    shared.stop = true;
                    break;
                }
                overflow.push_back(pair.left);
                overflow.push_back(pair.right);
            }
            ++segment.produced;
            if (segment.produced % kBatchBlocks == 0) {
                batchDone(worker);
            }
        }
        shared.decodedBlocks += segment.produced % kBatchBlocks;
        // A segment cut short by the bound ends the picture there.
        if (segment.first + segment.produced == boundPairs &&
            last < segment.first + segment.planned) {
            segment.planned = segment.produced;
        }
    }

    void batchDone(unsigned worker) {
        shared.decodedBlocks += kBatchBlocks;
        // Taking the lock before the notice keeps it from falling between
        // the calling thread's look at the count and its wait.
        if (++shared.ticks >= shared.wakeAt) {
            std::lock_guard guard(shared.lock);
            shared.changed.notify_all();
        }
        if (hooks_.workerBatch) {
            hooks_.workerBatch(worker);
        }
    }

    const SegmentedDecode& decode_;
    TSampleCache& cache_;
    const SampleExtractionHooks& hooks_;
};

// The blocks that follow each other from the start: a segment that ended
// early ends the picture, as the one pass would have ended there.
std::size_t joinedPairs(const std::vector<Segment>& segments) {
    std::int64_t total = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        total = segments[i].first + segments[i].produced;
        if (i + 1 < segments.size() && segments[i].produced < segments[i].planned) {
            break;
        }
    }
    return static_cast<std::size_t>(total);
}

} // namespace

unsigned WorthwhileWorkers(std::int64_t length, std::size_t channels, unsigned wanted,
                           std::int64_t minBlocks) {
    const std::int64_t frameBytes =
        4 * static_cast<std::int64_t>(std::max<std::size_t>(channels, 1));
    const std::int64_t blocks = length / frameBytes / kBlockFrames;
    const std::int64_t worthwhile =
        std::max<std::int64_t>(blocks / (minBlocks > 0 ? minBlocks : kMinSegmentBlocks), 1);
    return static_cast<unsigned>(std::min<std::int64_t>(wanted, worthwhile));
}

SegmentedEnd RunSegmentedDecode(const SegmentedDecode& decode, TSampleCache& Cache,
                                const SampleExtractionHooks& hooks) {
    const std::int64_t frameBytes = 4 * static_cast<std::int64_t>(decode.channels);
    const std::int64_t frames = decode.length / frameBytes;
    const std::int64_t blocks = (frames + kBlockFrames - 1) / kBlockFrames;
    // Written in place by the workers: the one allocation the length promises.
    Cache.assign(2 * static_cast<std::size_t>(blocks), 0);
    Workers workers(decode, Cache, hooks);
    const unsigned count = std::max(decode.segments, 1u);
    for (unsigned i = 0; i < count; ++i) {
        Segment segment;
        segment.first = blocks * i / count;
        segment.planned =
            i + 1 < count ? blocks * (i + 1) / count - segment.first : INT64_MAX - segment.first;
        workers.segments.push_back(segment);
    }
    Shared& shared = workers.shared;
    std::vector<std::thread> threads;
    unsigned borrowed = 0;
    // Under shared.lock; a thread that cannot be started leaves its
    // segments to the others.
    const auto startWorker = [&](std::size_t first) {
        const auto worker = static_cast<unsigned>(threads.size());
        ++shared.running;
        try {
            threads.emplace_back([&workers, worker, first] { workers.run(worker, first); });
        } catch (...) {
            --shared.running;
            workers.segments[first].claimed = false;
            return false;
        }
        return true;
    };
    bool cancelled = false;
    std::exception_ptr failure;
    try {
        {
            std::lock_guard guard(shared.lock);
            // Spread out at the start; each goes on into the segments after
            // its own.
            const unsigned initial = std::clamp(decode.workers, 1u, count);
            for (unsigned t = 0; t < initial; ++t) {
                const std::size_t first = static_cast<std::size_t>(count) * t / initial;
                workers.segments[first].claimed = true;
                if (!startWorker(first) && t == 0) {
                    throw std::runtime_error("no extraction worker could be started");
                }
            }
        }
        // The calling thread keeps the hooks: progress, message processing
        // and cancelling run here, woken once each running worker has
        // finished a batch, on average.
        const auto bytesPerBlock = static_cast<QWORD>(kBlockFrames * frameBytes);
        std::uint64_t seen = 0;
        for (;;) {
            bool done = false;
            {
                std::unique_lock guard(shared.lock);
                // A worker that ends wakes it too, and lowers the mark.
                shared.changed.wait(guard, [&] {
                    shared.wakeAt = seen + std::max(shared.running, 1u);
                    return shared.running == 0 || shared.ticks >= shared.wakeAt;
                });
                seen = shared.ticks;
                done = shared.running == 0;
                // Threads idle elsewhere in the process join where nobody
                // has started yet.
                while (!done && !shared.stop && decode.mayBorrow) {
                    const std::ptrdiff_t next = workers.claimMiddle(2);
                    if (next < 0) {
                        break;
                    }
                    if (!ravlo::detail::BorrowExtractionThread()) {
                        workers.segments[static_cast<std::size_t>(next)].claimed = false;
                        break;
                    }
                    ++borrowed;
                    if (!startWorker(static_cast<std::size_t>(next))) {
                        break;
                    }
                }
            }
            if (done) {
                break;
            }
            if (hooks.cancelled && hooks.cancelled()) {
                cancelled = true;
                break;
            }
            if (hooks.step) {
                const QWORD decoded =
                    std::min(static_cast<QWORD>(shared.decodedBlocks.load()) * bytesPerBlock,
                             static_cast<QWORD>(decode.length));
                hooks.step(decoded, decode.length);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    shared.stop = true;
    if (hooks.stopping) {
        try {
            hooks.stopping();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ravlo::detail::ReturnExtractionThreads(borrowed);
    if (!failure) {
        failure = shared.failure;
    }
    if (cancelled || shared.tooLong) {
        TSampleCache().swap(Cache);
        return cancelled ? SegmentedEnd::cancelled : SegmentedEnd::tooLong;
    }
    const bool unplaced = std::any_of(workers.segments.begin(), workers.segments.end(),
                                      [](const Segment& s) { return s.unplaced; });
    if (unplaced && !failure) {
        TSampleCache().swap(Cache);
        return SegmentedEnd::retry;
    }
    const std::size_t pairs = joinedPairs(workers.segments);
    if (2 * pairs <= Cache.size()) {
        Cache.resize(2 * pairs);
    } else {
        Cache.insert(Cache.end(), workers.overflow.begin(),
                     workers.overflow.begin() +
                         static_cast<std::ptrdiff_t>(2 * pairs - Cache.size()));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return SegmentedEnd::decoded;
}

} // namespace ravlo::detail
