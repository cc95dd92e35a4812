// SPDX-License-Identifier: MIT
//
// Memory stays bounded whatever the level: the kernel weights are built for
// a chunk of target columns or a strip of target rows at a time, the
// horizontal weights are summed per bar (a bar is any number of identical
// columns), and a strip needs one value per kind of bar (bars of the same
// levels) for the row it works on. The vertical sums grow with the kinds,
// which the cache's byte levels bound whatever the recording's length; the
// horizontal ones with the bars under each pixel's kernel (at most the
// level's columns, at most the cache's pairs) rather than with the pixels.

#include "StripDrawing.h"

#include "ColumnTable.h"
#include "HelperGate.h"
#include "HelperThread.h"
#include "PixelSumMemo.h"
#include "StripPainter.h"
#include "StripScratch.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/CpuLevel.h"
#include "platform/graphics/KernelWeights.h"
#include "platform/graphics/Resamplers.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ravlo::detail {
namespace {

// Rough operations per strip: a few milliseconds, so the calling thread
// gets back to its hooks well within 50 ms at any level.
constexpr std::int64_t kStripWork = std::int64_t{1} << 22;
constexpr int kMaxStripRows = 64;
// Below this much work a second thread costs more than it saves.
constexpr std::int64_t kParallelWork = std::int64_t{1} << 20;
constexpr int kColumnsPerStep = 40;

// How the target's rows are cut into strips: rows per strip, the number of
// strips, and the work of one row (which decides whether a second thread
// pays).
struct StripPlan {
    std::int64_t rows;
    int strips;
    std::int64_t rowWork;
};

StripPlan planStrips(const WaveformPicture& picture, const ColumnTable& table, int height) {
    // Per group of rows: a column sum (one per kind of bar and row) costs
    // some twenty times a horizontal multiply-add; the horizontal pass
    // makes one per bar under each pixel for the group's rows at once, from
    // a part of the table the cache holds (about half as dear, measured).
    const std::int64_t perRow = weightsPerEntry(height, picture.Height());
    const std::int64_t groupWork =
        (static_cast<std::int64_t>(picture.Kinds()) * 24 + perRow) * kRowGroup +
        static_cast<std::int64_t>(table.weights.size()) / 2;
    const std::int64_t rowWork = std::max<std::int64_t>(1, groupWork / kRowGroup);
    const std::int64_t mostRows = kWeightFloats / perRow;
    // Whole groups (a group costs the horizontal pass what one row does),
    // and a power of two of them: at level 1000 on 640 x 480, strips of 4
    // or 8 groups drew in 0.75 to 0.8 of the time of 3 or 5 or 6, with
    // either instruction set, for no reason found yet.
    const auto groups = static_cast<std::int64_t>(std::bit_floor(
        static_cast<std::uint64_t>(std::max<std::int64_t>(1, kStripWork / groupWork))));
    const std::int64_t rows = std::clamp<std::int64_t>(
        std::min(kRowGroup * groups,
                 mostRows >= kRowGroup ? mostRows / kRowGroup * kRowGroup : mostRows),
        1, kMaxStripRows);
    return {rows, static_cast<int>((height + rows - 1) / rows), rowWork};
}

} // namespace

bool DrawPictureStrips(const WaveformPicture& picture, TBitmap32& target, const DrawingHooks& hooks,
                       StripScratch& scratch) {
    const ColumnTable& table = scratch.columns.Build(picture, target.Width());
    const int height = target.Height();
    PixelSumMemo memo(picture, height, scratch.memo);
    const StripPlan plan = planStrips(picture, table, height);
    const std::int64_t rows = plan.rows;
    const int strips = plan.strips;

    bool served = !hooks.serve || hooks.serve(); // the preparations took their time too
    // The calling thread paints the first strip itself, so its hooks are
    // always served once in the middle of the painting, however quickly
    // the second thread gets going.
    std::atomic<int> next{1};
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    HelperGate gate;
    auto paintStrip = [&](StripPainter& painter, int strip) {
        const int y0 = static_cast<int>(strip * rows);
        painter.Paint(y0, static_cast<int>(std::min<std::int64_t>(height, y0 + rows)));
        ++done;
    };

    if (!served) {
        return false;
    }
    std::exception_ptr helperFailure;
    HelperThread helper;
    // The memo is filled by both threads, each waiting for the other's half.
    std::latch filled(2);
    if (strips >= 2 && plan.rowWork * height >= kParallelWork &&
        std::thread::hardware_concurrency() >= 2) {
        helper.Start([&] {
            try {
                memo.Fill(1, 2);
            } catch (...) {
                helperFailure = std::current_exception();
                stop = true;
            }
            filled.arrive_and_wait();
            if (stop) {
                return;
            }
            try {
                StripPainter painter(picture, table, memo, target, scratch.sums[1],
                                     scratch.clean[1]);
                while (gate.Enter()) {
                    const int strip = next++;
                    if (strip >= strips || stop) {
                        gate.Leave();
                        break;
                    }
                    paintStrip(painter, strip);
                    gate.Leave();
                }
            } catch (...) {
                helperFailure = std::current_exception();
                stop = true;
            }
        });
    }
    // Joined before anything it uses goes, also when this thread fails.
    struct StopAndJoin {
        std::atomic<bool>& stop;
        HelperGate& gate;
        HelperThread& thread;
        ~StopAndJoin() {
            stop = true;
            gate.Close();
            thread.Join();
        }
    } joinHelper{stop, gate, helper};
    {
        // Arrives also when filling raises, so the helper is never left
        // waiting; without a helper this thread fills all.
        struct Arrive {
            std::latch& latch;
            std::ptrdiff_t count;
            ~Arrive() { latch.count_down(count); }
        } arrive{filled, helper.Started() ? 1 : 2};
        memo.Fill(0, helper.Started() ? 2 : 1);
    }
    filled.wait();

    const int columns = picture.Width() - 2;
    int nextStep = kColumnsPerStep;
    auto stepsUpTo = [&](std::int64_t finished) {
        while (nextStep <= picture.LastColumn() &&
               std::int64_t{nextStep} * strips <= finished * columns) {
            if (hooks.columnStep) {
                hooks.columnStep(nextStep, picture.Width());
            }
            nextStep += kColumnsPerStep;
        }
    };
    StripPainter painter(picture, table, memo, target, scratch.sums[0], scratch.clean[0]);
    for (int strip = 0; strip < strips && !stop; strip = next++) {
        paintStrip(painter, strip);
        stepsUpTo(done);
        if (hooks.cancelled && hooks.cancelled()) {
            served = false;
        } else if (hooks.serve) {
            gate.Hold();
            // Released also when serving raises.
            struct Release {
                HelperGate& gate;
                ~Release() { gate.Release(); }
            } release{gate};
            served = hooks.serve();
        }
        stop = stop || !served;
    }
    gate.Close();
    helper.Join();
    if (helperFailure) {
        std::rethrow_exception(helperFailure);
    }
    if (served) {
        stepsUpTo(strips);
    }
    return served;
}

} // namespace ravlo::detail
