// SPDX-License-Identifier: MIT

#pragma once

// The painter of one strip of a waveform's target rows, the inner loops of
// the strip drawing. Private to StripDrawing.cpp, its only user.

#include "ColumnTable.h"
#include "PixelSumMemo.h"
#include "StripScratch.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/CpuLevel.h"
#include "platform/graphics/KernelWeights.h"
#include "platform/graphics/Resamplers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace ravlo::detail {

// Target rows the horizontal pass sums side by side.
constexpr int kRowGroup = 4;

// Paints a strip of target rows in two passes. The vertical one goes bar
// by bar, and for each bar only over the rows whose kernel reaches its
// column or the centre line: above and below a short column most of a strip
// is empty, and a bar's run cursor only moves forward down its rows. The
// horizontal one then sums each target pixel from the row's bar sums.
class StripPainter {
public:
    // Sums is the painter's own, all zero as the last painter left it
    // unless Clean says otherwise (one that failed mid-strip).
    StripPainter(const WaveformPicture& picture, const ColumnTable& table, PixelSumMemo& memo,
                 TBitmap32& target, std::vector<TPixel4>& sums, bool& clean)
        : picture_(picture), table_(table), memo_(memo), target_(target),
          kindOf_(picture.KindOf().data()), kinds_(picture.Kinds()), reach_(kinds_), sums_(sums),
          sumsClean_(clean) {
        if (!sumsClean_) {
            std::fill(sums_.begin(), sums_.end(), TPixel4{0, 0, 0, 0});
            sumsClean_ = true;
        }
    }
    StripPainter(const StripPainter&) = delete;
    StripPainter& operator=(const StripPainter&) = delete;

    // Built for x86-64 level 3 as well, for its wider vectors (the same
    // sums: a multiply and an add each, as on any level); both passes are
    // inlined into each build.
    void Paint(int y0, int y1) {
        const auto paint = ForCpuLevel(&StripPainter::paintLevel4, &StripPainter::paintLevel3,
                                       &StripPainter::paintBaseline);
        (this->*paint)(y0, y1);
    }

private:
    // Level 4 sums a bar's four rows in one sixteen-float vector, the very
    // lanes of the two eight-float ones: a long recording at a high level
    // has thousands of bars under each pixel.
    RAVLO_TARGET_LEVEL4 void paintLevel4(int y0, int y1) { paintRows<true>(y0, y1); }
    RAVLO_TARGET_LEVEL3 void paintLevel3(int y0, int y1) { paintRows<false>(y0, y1); }
    void paintBaseline(int y0, int y1) { paintRows<false>(y0, y1); }

    template <bool Wide> [[gnu::always_inline]] void paintRows(int y0, int y1) {
        sumsClean_ = false;
        const TLanczosKernel kernel;
        const AxisWeights wy = BuildAxisWeights(kernel, {.dstLen = target_.Height(),
                                                         .clipLo = y0,
                                                         .clipHi = y1,
                                                         .srcLen = picture_.Height(),
                                                         .srcHi = picture_.Height()});
        const int rows = y1 - y0;
        if (rowWeights_.size() < static_cast<std::size_t>(rows)) {
            rowWeights_.resize(static_cast<std::size_t>(rows));
        }
        lo_.assign(static_cast<std::size_t>(rows), 0);
        hi_.assign(static_cast<std::size_t>(rows), 0);
        common_.assign(static_cast<std::size_t>(rows), 0);
        for (int e = 0; e < rows; ++e) {
            const int n = wy.count[e];
            RowWeights& row = rowWeights_[static_cast<std::size_t>(e)];
            row.First = wy.first[e];
            row.Running.resize(static_cast<std::size_t>(n) + 1);
            const float* w = &wy.weights[static_cast<std::size_t>(e) * wy.stride];
            if (picture_.PixelTables()) {
                row.Spread.resize(static_cast<std::size_t>(n) * 4);
                for (int k = 0; k < n; ++k) {
                    std::fill_n(&row.Spread[static_cast<std::size_t>(k) * 4], 4, w[k]);
                }
            }
            float running = 0.0f;
            row.Running[0] = 0.0f;
            for (int k = 0; k < n; ++k) {
                running += w[k];
                row.Running[static_cast<std::size_t>(k) + 1] = running;
            }
            lo_[static_cast<std::size_t>(e)] = row.First;
            hi_[static_cast<std::size_t>(e)] = n == 0 ? row.First : row.First + n;
            common_[static_cast<std::size_t>(e)] = memo_.Common(row.First, w, n) ? 1 : 0;
        }
        // Where each row's run of common rows, windows a period apart, ends
        // (the row itself when it has other weights).
        commonEnd_.assign(static_cast<std::size_t>(rows), 0);
        for (int e = rows; e-- > 0;) {
            const auto r = static_cast<std::size_t>(e);
            if (common_[r] == 0) {
                commonEnd_[r] = e;
            } else if (e + 1 < rows && common_[r + 1] != 0 &&
                       lo_[r + 1] == lo_[r] + memo_.Period()) {
                commonEnd_[r] = commonEnd_[r + 1];
            } else {
                commonEnd_[r] = e + 1;
            }
        }
        // Zero where nothing was written, as the last strip left it. Never
        // made smaller: the last strip of a drawing is often shorter, and
        // the next drawing would zero its first strip's sums all over again.
        const std::size_t sums =
            static_cast<std::size_t>((rows + kGroup - 1) / kGroup) * kinds_ * kGroup;
        if (sums_.size() < sums) {
            sums_.resize(sums, TPixel4{0, 0, 0, 0});
        }
        countRows(rows);
        // The rows whose windows hold the centre row: they follow one another.
        midFrom_ = rows;
        midEnd_ = rows;
        for (int e = 0; e < rows; ++e) {
            const auto r = static_cast<std::size_t>(e);
            if (lo_[r] <= picture_.Mid() && picture_.Mid() < hi_[r]) {
                midFrom_ = std::min(midFrom_, e);
                midEnd_ = e + 1;
            }
        }
        verticalPass();
        // A block of target columns at a time for all the strip's rows, so
        // the block's part of the kernel table is read from the cache by
        // every group after the first: at a high level the whole table is
        // megabytes, and read once a group it was most of the time.
        const std::size_t width = table_.firstBar.size();
        const std::size_t perColumn = std::max<std::size_t>(1, table_.weights.size() / width);
        const std::size_t block = std::clamp<std::size_t>(kBlockWeights / perColumn, 1, width);
        for (std::size_t x0 = 0; x0 < width; x0 += block) {
            const std::size_t x1 = std::min(width, x0 + block);
            for (int e = 0; e < rows; e += kGroup) {
                horizontalGroup<Wide>(y0 + e, e, x0, x1);
            }
        }
        // Back to zero for the next strip, only where this one wrote.
        for (std::size_t k = 0; k < kinds_; ++k) {
            for (int e = reach_[k].first; e < reach_[k].second; ++e) {
                sums_[sumAt(static_cast<std::size_t>(e), k)] = TPixel4{0, 0, 0, 0};
            }
        }
        sumsClean_ = true;
    }

    // For every supersampled row t the strip's windows reach, how many of
    // its rows have hi <= t (hiCount_) and lo <= t (loCount_): both only
    // grow with the row, so a bar finds its rows without a search.
    void countRows(int rows) {
        first_ = lo_[0];
        const int end = std::max(first_, hi_[static_cast<std::size_t>(rows) - 1]);
        hiCount_.resize(static_cast<std::size_t>(end - first_));
        loCount_.resize(hiCount_.size());
        int h = 0;
        int l = 0;
        for (int t = first_; t < end; ++t) {
            while (h < rows && hi_[static_cast<std::size_t>(h)] <= t) {
                ++h;
            }
            while (l < rows && lo_[static_cast<std::size_t>(l)] <= t) {
                ++l;
            }
            hiCount_[static_cast<std::size_t>(t - first_)] = h;
            loCount_[static_cast<std::size_t>(t - first_)] = l;
        }
        rows_ = rows;
    }

    [[gnu::always_inline]] int rowsUpTo(const std::vector<int>& counts, int t) const {
        if (t < first_) {
            return 0;
        }
        const auto i = static_cast<std::size_t>(t - first_);
        return i < counts.size() ? counts[i] : rows_;
    }

    [[gnu::always_inline]] void verticalPass() {
        const int mid = picture_.Mid();
        const auto& bars = picture_.Bars();
        // One bar of each kind: the others have the same sums.
        for (std::size_t kind = 0; kind < kinds_; ++kind) {
            const std::size_t b = picture_.KindBar(kind);
            const WaveformPicture::Bar& bar = bars[b];
            // Every column carries the centre row, a painted one its span.
            const int top = bar.runs < 0 ? mid : std::min(mid, mid - bar.up);
            const int bottom = bar.runs < 0 ? mid : std::max(mid, mid + bar.down);
            // Rows whose window [lo, hi) meets [top, bottom]; both ends
            // only grow with the row.
            const int eS = rowsUpTo(hiCount_, top);
            const int eE = rowsUpTo(loCount_, bottom);
            reach_[kind] = {eS, std::max(eS, eE)};
            if (eS >= eE) {
                continue;
            }
            TPixel4* out = &sums_[sumAt(static_cast<std::size_t>(eS), kind)];
            const std::size_t groupStep = kGroup * kinds_ - (kGroup - 1);
            if (bar.runs >= 0 && memo_.Enabled()) {
                for (int e = eS; e < eE;) {
                    // A run of rows with the common weights takes its sums
                    // from the memo; any other row sums its pixels itself.
                    const int runEnd = std::min(eE, commonEnd_[static_cast<std::size_t>(e)]);
                    const TPixel4* memo = runEnd > e
                                              ? memo_.Sums(b, lo_[static_cast<std::size_t>(e)],
                                                           static_cast<std::size_t>(runEnd - e))
                                              : nullptr;
                    if (memo == nullptr) {
                        const auto row = static_cast<std::size_t>(e);
                        std::size_t run = WaveformPicture::kNoRun;
                        *out = picture_.ColumnSum(b, rowWeights_[row], lo_[row], hi_[row], run);
                        out += (e % kGroup) == kGroup - 1 ? groupStep : 1;
                        ++e;
                        continue;
                    }
                    // Copied a group's rows at a time; then the centre line
                    // added where the rows' windows hold it, as a row on its
                    // own adds it to its sum.
                    const int runStart = e;
                    while (e < runEnd) {
                        const int groupEnd = std::min(runEnd, (e / kGroup + 1) * kGroup);
                        // At most a group: spelled out, as a call to memmove
                        // for a few bytes cost a tenth of the drawing.
                        switch (groupEnd - e) {
                        case 4:
                            out[3] = memo[3];
                            [[fallthrough]];
                        case 3:
                            out[2] = memo[2];
                            [[fallthrough]];
                        case 2:
                            out[1] = memo[1];
                            [[fallthrough]];
                        default:
                            out[0] = memo[0];
                        }
                        memo += groupEnd - e;
                        e = groupEnd;
                        out = &sums_[sumAt(static_cast<std::size_t>(e), kind)];
                    }
                    for (int m = std::max(runStart, midFrom_); m < std::min(runEnd, midEnd_); ++m) {
                        const auto row = static_cast<std::size_t>(m);
                        picture_.AddCentreLine(b, rowWeights_[row], lo_[row], hi_[row],
                                               sums_[sumAt(row, kind)]);
                    }
                }
                continue;
            }
            std::size_t run = WaveformPicture::kNoRun;
            for (int e = eS; e < eE; ++e) {
                const auto row = static_cast<std::size_t>(e);
                *out = picture_.ColumnSum(b, rowWeights_[row], lo_[row], hi_[row], run);
                out += (e % kGroup) == kGroup - 1 ? groupStep : 1;
            }
        }
    }

    // Four rows of the strip side by side for each bar: their target pixels
    // take the same weights over the same bars, so one weight serves two
    // multiply-adds of eight floats, two rows each.
    static constexpr int kGroup = kRowGroup;
    // Kernel weights (and as many bar kinds) a block of target columns
    // holds: 256 KB together, within a core's second-level cache.
    static constexpr std::size_t kBlockWeights = std::size_t{1} << 15;
    [[gnu::always_inline]] std::size_t sumAt(std::size_t row, std::size_t kind) const {
        return ((row / kGroup) * kinds_ + kind) * kGroup + (row % kGroup);
    }

    // Target rows y to y + 3 (strip rows e to e + 3; those past the strip
    // only read zeros). Each lane does exactly the arithmetic a row on its
    // own would, in the same order: four chains over the bars, bar k in
    // chain k % 4, summed as (0 + 1) + (2 + 3). Wide: each chain's two
    // eight-float vectors as one of sixteen, the same lanes.
    // Target columns [x0, x1) of those rows.
    template <bool Wide>
    [[gnu::always_inline]] void horizontalGroup(int y, int e, std::size_t x0, std::size_t x1) {
        typedef float Eight __attribute__((vector_size(32)));
        const auto row0 = static_cast<std::size_t>(e);
        const int rows = std::min(kGroup, rows_ - e);
        const auto* groupSums = reinterpret_cast<const float*>(&sums_[sumAt(row0, 0)]);
        // Rows past the strip point at its last row, and are never written.
        TColor32* d[kGroup];
        for (int r = 0; r < kGroup; ++r) {
            d[r] = target_.ScanLine(y + std::min(r, rows - 1));
        }
        // Adds weight times the eight floats at `at` to the chain.
        auto multiplyAdd = [](Eight& acc, float weight, const float* at) {
            Eight v;
            std::memcpy(&v, at, sizeof v);
            acc += weight * v;
        };
        constexpr std::size_t kStride = kGroup * 4; // floats per bar
        // The rows' windows, held here: the target's pixels are stored
        // through while they are read. A row past the strip reaches nothing.
        int lo[kGroup];
        int hi[kGroup];
        for (int r = 0; r < kGroup; ++r) {
            const std::size_t row = row0 + static_cast<std::size_t>(r);
            lo[r] = r < rows ? lo_[row] : std::numeric_limits<int>::max();
            hi[r] = r < rows ? hi_[row] : std::numeric_limits<int>::min();
        }
        for (std::size_t x = x0; x < x1; ++x) {
            // Where a row's window misses every column under the kernel, its
            // sums are zero and the target stays as it is: on a waveform that
            // is most of the picture away from the centre line.
            const auto [top, bottom] = table_.spans[x];
            unsigned live = 0; // bit r: row r
            for (int r = 0; r < kGroup; ++r) {
                live |= static_cast<unsigned>((lo[r] <= bottom) & (hi[r] > top)) << r;
            }
            if (live == 0) {
                continue;
            }
            const std::size_t from = table_.at[x];
            const std::size_t count = table_.at[x + 1] - from;
            const auto first = static_cast<std::size_t>(table_.firstBar[x]);
            const float* w = &table_.weights[from];
            const int* kind = &kindOf_[first];
            auto sumsOf = [&](std::size_t k) {
                return groupSums + static_cast<std::size_t>(kind[k]) * kStride;
            };
            TPixel4 sums[kGroup];
            if constexpr (Wide) {
                typedef float Sixteen __attribute__((vector_size(64)));
                auto multiplyAdd16 = [](Sixteen& acc, float weight, const float* at) {
                    Sixteen v;
                    std::memcpy(&v, at, sizeof v);
                    acc += weight * v;
                };
                Sixteen c0{};
                Sixteen c1{};
                Sixteen c2{};
                Sixteen c3{};
                std::size_t k = 0;
                for (; k + 4 <= count; k += 4) {
                    multiplyAdd16(c0, w[k], sumsOf(k));
                    multiplyAdd16(c1, w[k + 1], sumsOf(k + 1));
                    multiplyAdd16(c2, w[k + 2], sumsOf(k + 2));
                    multiplyAdd16(c3, w[k + 3], sumsOf(k + 3));
                }
                for (; k < count; ++k) {
                    multiplyAdd16(c0, w[k], sumsOf(k));
                }
                const Sixteen all = (c0 + c1) + (c2 + c3);
                for (int r = 0; r < kGroup; ++r) {
                    sums[r] = TPixel4{all[4 * r], all[4 * r + 1], all[4 * r + 2], all[4 * r + 3]};
                }
            } else {
                // Four independent chains for each pair of rows, so the additions
                // overlap instead of each waiting for the one before.
                Eight low0{};
                Eight low1{};
                Eight low2{};
                Eight low3{};
                Eight high0{};
                Eight high1{};
                Eight high2{};
                Eight high3{};
                std::size_t k = 0;
                for (; k + 4 <= count; k += 4) {
                    const float* s0 = groupSums + static_cast<std::size_t>(kind[k]) * kStride;
                    const float* s1 = groupSums + static_cast<std::size_t>(kind[k + 1]) * kStride;
                    const float* s2 = groupSums + static_cast<std::size_t>(kind[k + 2]) * kStride;
                    const float* s3 = groupSums + static_cast<std::size_t>(kind[k + 3]) * kStride;
                    multiplyAdd(low0, w[k], s0);
                    multiplyAdd(high0, w[k], s0 + 8);
                    multiplyAdd(low1, w[k + 1], s1);
                    multiplyAdd(high1, w[k + 1], s1 + 8);
                    multiplyAdd(low2, w[k + 2], s2);
                    multiplyAdd(high2, w[k + 2], s2 + 8);
                    multiplyAdd(low3, w[k + 3], s3);
                    multiplyAdd(high3, w[k + 3], s3 + 8);
                }
                for (; k < count; ++k) {
                    const float* s = groupSums + static_cast<std::size_t>(kind[k]) * kStride;
                    multiplyAdd(low0, w[k], s);
                    multiplyAdd(high0, w[k], s + 8);
                }
                const Eight low = (low0 + low1) + (low2 + low3);
                const Eight high = (high0 + high1) + (high2 + high3);
                sums[0] = TPixel4{low[0], low[1], low[2], low[3]};
                sums[1] = TPixel4{low[4], low[5], low[6], low[7]};
                sums[2] = TPixel4{high[0], high[1], high[2], high[3]};
                sums[3] = TPixel4{high[4], high[5], high[6], high[7]};
            }
            TColor32* const at[kGroup] = {d[0] + x, d[1] + x, d[2] + x, d[3] + x};
            BlendSumsOver(sums, at, live);
        }
    }

    const WaveformPicture& picture_;
    const ColumnTable& table_;
    PixelSumMemo& memo_;
    TBitmap32& target_;
    const int* kindOf_; // per bar
    std::size_t kinds_;
    std::vector<RowWeights> rowWeights_; // per row of the strip
    std::vector<int> lo_;                // per row: the first row its kernel reads
    std::vector<int> hi_;                // per row: one past the last
    std::vector<char> common_;           // per row: whether it has the common weights
    std::vector<int> commonEnd_;         // per row: the end of its run of common rows
    int first_ = 0;                      // the strip's first supersampled row
    int midFrom_ = 0;                    // the strip rows whose windows hold the centre row
    int midEnd_ = 0;
    int rows_ = 0;
    std::vector<int> hiCount_;
    std::vector<int> loCount_;
    std::vector<std::pair<int, int>> reach_; // per bar: the rows it wrote
    std::vector<TPixel4>& sums_;             // per group of four rows and bar: four sums
    bool& sumsClean_;                        // whether sums_ is all zero
};

} // namespace ravlo::detail
