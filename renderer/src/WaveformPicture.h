// SPDX-License-Identifier: MIT

#pragma once

// The supersampled waveform picture as a description rather than pixels:
// its size, and its columns grouped into bars of neighbouring columns that
// look alike (same pair of levels, or empty). Any part of the picture, or
// any kernel-weighted sum over one of its columns, can be had from it
// without drawing the picture.

#include "ColumnColours.h"
#include "platform/graphics/Blend.h"
#include "renderer/Ravlo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace ravlo::detail {

// Weights of one target row over supersampled rows [First, First + count),
// as running sums: Sum(a, b) is the weight of rows [a, b).
struct RowWeights {
    int First = 0;
    std::vector<float> Running; // Running[k]: weight of rows [First, First + k)
    // Spread[4k .. 4k + 3]: the weight of row First + k four times over,
    // for pictures with PixelTables.
    std::vector<float> Spread;

    float Sum(int a, int b) const { return Running[b - First] - Running[a - First]; }
};

// The memory a picture's description fills, kept by the caller from one
// drawing to the next (see StripScratch): the columns' pixels of every
// length, premultiplied and as colours.
struct PictureStorage {
    std::vector<TPixel4> pixels;
    std::vector<TColor32> colours;
};

class WaveformPicture {
public:
    struct Bar {
        int x0;   // first column; the bar ends where the next one starts
        int up;   // rows above Mid; up = down = 0 for an empty column
        int down; // rows below Mid
        int runs; // index into the column colours, -1 when empty
    };

    // Width and Height of the supersampled picture (both at least 1).
    // Storage holds the description's pixels while the picture lives.
    WaveformPicture(const TSampleCache& Cache, int Width, int Height,
                    const TSamplePictureOptions& Options, PictureStorage& Storage);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Mid() const { return mid_; }
    // The last column the column loop visited (0 when it visited none): the
    // drawing's progress is counted in these columns.
    int LastColumn() const { return lastColumn_; }
    // Whether columns are summed pixel by pixel (RowWeights::Spread needed).
    bool PixelTables() const { return !pixelsAt_.empty(); }
    const std::vector<Bar>& Bars() const { return bars_; }
    int BarEnd(std::size_t b) const { return b + 1 < bars_.size() ? bars_[b + 1].x0 : width_; }

    // The premultiplied sum of one column of bar b under a target row's
    // weights (rows [lo, hi) carry weight). Run is where the search for the
    // column's first run under the window starts, and is left at it: rows
    // taken in order move it forward only. Start it at kNoRun.
    static constexpr std::size_t kNoRun = static_cast<std::size_t>(-1);
    TPixel4 ColumnSum(std::size_t b, const RowWeights& Row, int lo, int hi, std::size_t& Run) const;

    // With PixelTables, ColumnSum of a painted bar in two parts: its own
    // pixels' sum, which depends only on the column's length, the window's
    // start relative to the column's top (lo - (Mid - up)) and the weights;
    // and then the centre line's overlay added to it.
    TPixel4 TabledPixelSum(std::size_t b, const RowWeights& Row, int lo, int hi) const;
    // The same part for any picture: TabledPixelSum with PixelTables, the
    // column's runs under Row.Running without.
    TPixel4 OwnPixelSum(std::size_t b, const RowWeights& Row, int lo, int hi) const;
    void AddCentreLine(std::size_t b, const RowWeights& Row, int lo, int hi, TPixel4& Sum) const {
        if (lo <= mid_ && mid_ < hi) {
            Sum += MidDelta(b) * (Row.Sum(mid_, mid_ + 1));
        }
    }
    // How many lengths of column the picture has; Bar::runs indexes them.
    std::size_t ColumnLengths() const { return lengths_.size(); }

    // Bars of the same levels have the same column, so the same sum under
    // any row's weights, wherever they stand: the kinds of bar, one per
    // pair of levels. A long recording has many times the bars of a short
    // one but no more kinds (the cache's levels are bytes), so the drawing
    // sums a column once per kind and row, not once per bar.
    std::size_t Kinds() const { return kindBars_.size(); }
    // The first bar of kind k, which stands for all of them.
    std::size_t KindBar(std::size_t k) const { return kindBars_[k]; }
    // Per bar, its kind.
    const std::vector<int>& KindOf() const { return kindOf_; }
    // A painted bar's centre row pixel less its column's own colour there.
    // Kept per kind: a bar is then only where it starts and what it shows,
    // and a long recording at a high level has hundreds of thousands.
    const TPixel4& MidDelta(std::size_t b) const {
        return kindMid_[static_cast<std::size_t>(kindOf_[b])];
    }

private:
    // A painted bar's own pixels over rows [from, to), which meet its column.
    TPixel4 runsSum(const Bar& bar, const RowWeights& row, int from, int to,
                    std::size_t& run) const;
    void addColumn(int x, int up, int down);
    // Once every column is added: each length's colours, as pixels or as
    // runs, and each bar's centre row.
    void describeColumns(PictureStorage& storage);

    // Short columns (low levels) have runs of a pixel or two, where a plain
    // weighted sum over their pixels is quicker than walking the runs: up
    // to this many bytes of the columns' pixels are tabulated.
    static constexpr std::size_t kPixelTableBytes = std::size_t{4} << 20;

    int width_;
    int height_;
    int mid_;
    int lastColumn_ = 0;
    TColor32 left_;
    TColor32 right_;
    TPixel4 emptyMid_; // the centre row where no column covers it
    std::vector<Bar> bars_;
    std::vector<int> kindOf_;
    std::vector<std::size_t> kindBars_;
    std::vector<TPixel4> kindMid_; // per kind: MidDelta
    // The levels (up << 32 | down) to their kind.
    std::map<std::uint64_t, int> byLevels_;
    // Column length to its index in lengths_. A map: at the highest levels
    // lengths run to hundreds of thousands, too many for a table by length.
    std::map<int, int> byLength_;
    std::vector<int> lengths_;
    // Per length, either its runs (colours_) or, when the tables fit, its
    // Length + 1 premultiplied pixels from pixelsAt_[i] on.
    std::vector<ColumnColours> colours_;
    const TPixel4* pixels_ = nullptr; // into the storage, every element written before use
    std::vector<std::size_t> pixelsAt_;
};

// The sum of Count pixels (premultiplied, four floats each) times their
// weights, each weight given four times over: two float arrays of the same
// layout, taken eight floats (two pixels) at a time in two independent
// chains.
[[gnu::always_inline]] inline TPixel4 SpreadSum(const float* Pixels, const float* Spread,
                                                int Count) {
    typedef float Eight __attribute__((vector_size(32)));
    auto multiplyAdd = [](Eight& acc, const float* x, const float* y) {
        Eight a;
        Eight c;
        std::memcpy(&a, x, sizeof a);
        std::memcpy(&c, y, sizeof c);
        acc += a * c;
    };
    const int n = Count * 4;
    Eight acc0{};
    Eight acc1{};
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        multiplyAdd(acc0, Pixels + i, Spread + i);
        multiplyAdd(acc1, Pixels + i + 8, Spread + i + 8);
    }
    if (i + 8 <= n) {
        multiplyAdd(acc0, Pixels + i, Spread + i);
        i += 8;
    }
    acc0 += acc1;
    TPixel4 sum =
        TPixel4{acc0[0], acc0[1], acc0[2], acc0[3]} + TPixel4{acc0[4], acc0[5], acc0[6], acc0[7]};
    if (i < n) {
        TPixel4 last;
        std::memcpy(&last, Pixels + i, sizeof last);
        sum += last * Spread[i];
    }
    return sum;
}

[[gnu::always_inline]] inline TPixel4
WaveformPicture::TabledPixelSum(std::size_t b, const RowWeights& row, int lo, int hi) const {
    const Bar& bar = bars_[b];
    const int y1 = mid_ - bar.up;
    const int from = std::max(lo, y1);
    const int to = std::min(hi, mid_ + bar.down + 1);
    if (from >= to) {
        return TPixel4{0, 0, 0, 0};
    }
    const auto* p =
        reinterpret_cast<const float*>(&pixels_[pixelsAt_[static_cast<std::size_t>(bar.runs)] +
                                                static_cast<std::size_t>(from - y1)]);
    return SpreadSum(p, &row.Spread[static_cast<std::size_t>(from - row.First) * 4], to - from);
}

// Inline: the drawing calls it for every bar on every target row.
[[gnu::always_inline]] inline TPixel4 WaveformPicture::ColumnSum(std::size_t b,
                                                                 const RowWeights& row, int lo,
                                                                 int hi, std::size_t& run) const {
    const Bar& bar = bars_[b];
    TPixel4 sum{0, 0, 0, 0};
    const bool midInside = lo <= mid_ && mid_ < hi;
    if (bar.runs < 0) {
        if (midInside) {
            sum = emptyMid_ * (row.Sum(mid_, mid_ + 1));
        }
        return sum;
    }
    const int y1 = mid_ - bar.up;
    const int y2 = mid_ + bar.down;
    const int from = std::max(lo, y1);
    const int to = std::min(hi, y2 + 1);
    if (from >= to) {
        return sum;
    }
    if (!pixelsAt_.empty()) {
        sum = TabledPixelSum(b, row, lo, hi);
        AddCentreLine(b, row, lo, hi, sum);
        return sum;
    }
    sum = runsSum(bar, row, from, to, run);
    if (midInside) {
        sum += MidDelta(b) * (row.Sum(mid_, mid_ + 1));
    }
    return sum;
}

[[gnu::always_inline]] inline TPixel4 WaveformPicture::runsSum(const Bar& bar,
                                                               const RowWeights& row, int from,
                                                               int to, std::size_t& run) const {
    const int y1 = mid_ - bar.up;
    const ColumnColours& colours = colours_[static_cast<std::size_t>(bar.runs)];
    const int* starts = colours.Starts();
    if (run == kNoRun) {
        run = from == y1 ? 0 : colours.RunOf(from - y1);
    }
    while (y1 + starts[run + 1] <= from) {
        ++run;
    }
    // The first run's colour over the whole window, then at every run edge
    // inside it the change of colour over the rest of the window. The last
    // start (Length + 1) ends the loop.
    const float* r = row.Running.data();
    const int rFirst = y1 - row.First; // r[y1 + s - First] = r[rFirst + s]
    const float rTo = r[to - row.First];
    const TPixel4* steps = colours.Steps();
    TPixel4 sum = colours.Premultiplied(run) * (rTo - r[from - row.First]);
    for (std::size_t k = run + 1; y1 + starts[k] < to; ++k) {
        sum += steps[k] * (rTo - r[rFirst + starts[k]]);
    }
    return sum;
}

[[gnu::always_inline]] inline TPixel4
WaveformPicture::OwnPixelSum(std::size_t b, const RowWeights& row, int lo, int hi) const {
    if (!pixelsAt_.empty()) {
        return TabledPixelSum(b, row, lo, hi);
    }
    const Bar& bar = bars_[b];
    const int from = std::max(lo, mid_ - bar.up);
    const int to = std::min(hi, mid_ + bar.down + 1);
    if (from >= to) {
        return TPixel4{0, 0, 0, 0};
    }
    std::size_t run = kNoRun;
    return runsSum(bar, row, from, to, run);
}

} // namespace ravlo::detail
