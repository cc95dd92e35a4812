// SPDX-License-Identifier: MIT

#include "PixelSumMemo.h"

#include "platform/graphics/CpuLevel.h"
#include "platform/graphics/KernelWeights.h"
#include "platform/graphics/Resamplers.h"

#include <algorithm>
#include <cstring>

namespace ravlo::detail {
namespace {

int modulo(int v, int m) {
    const int r = v % m;
    return r < 0 ? r + m : r;
}

} // namespace

void PixelSumMemo::fillSums(std::size_t part, std::size_t parts) {
    if (!Enabled()) {
        return;
    }
    RowWeights row = row_; // its First changes with every sum
    const auto& bars = picture_.Bars();
    const auto period = static_cast<std::size_t>(period_);
    std::size_t used = 0;
    for (std::size_t slot = 0; slot < at_.size(); ++slot) {
        if (at_[slot] < 0 || used++ % parts != part) {
            continue;
        }
        const std::size_t b = example_[slot];
        const int y1 = picture_.Mid() - bars[b].up;
        const int start = static_cast<int>(slot % period);
        for (int k = 0; k < count_[slot]; ++k) {
            const int lo = y1 - n_ + start + k * period_;
            row.First = lo;
            sums_[static_cast<std::size_t>(at_[slot] + k)] =
                picture_.OwnPixelSum(b, row, lo, lo + n_);
        }
    }
}

// Built for each CpuLevel like the drawing's passes (StripDrawing.cpp),
// and picked the same way, so that its sums are the very ones a row would
// compute itself.
void PixelSumMemo::Fill(std::size_t part, std::size_t parts) {
    const auto fill = ForCpuLevel(&PixelSumMemo::fillLevel3, &PixelSumMemo::fillLevel3,
                                  &PixelSumMemo::fillBaseline);
    (this->*fill)(part, parts);
}

RAVLO_TARGET_LEVEL3 void PixelSumMemo::fillLevel3(std::size_t part, std::size_t parts) {
    fillSums(part, parts);
}

void PixelSumMemo::fillBaseline(std::size_t part, std::size_t parts) {
    fillSums(part, parts);
}

PixelSumMemo::PixelSumMemo(const WaveformPicture& picture, int targetHeight,
                           std::vector<TPixel4>& storage)
    : picture_(picture) {
    if (targetHeight < 2) {
        return;
    }
    // Two neighbouring rows in the middle: the same weights a whole number
    // of supersampled rows apart, or no common weights worth the name.
    const TLanczosKernel kernel;
    const int y = targetHeight / 2 - 1;
    const AxisWeights w = BuildAxisWeights(kernel, {.dstLen = targetHeight,
                                                    .clipLo = y,
                                                    .clipHi = y + 2,
                                                    .srcLen = picture.Height(),
                                                    .srcHi = picture.Height()});
    const int n = w.count[0];
    const int first = w.first[0];
    const int period = w.first[1] - first;
    if (n == 0 || w.count[1] != n || period < 1 || first <= 0 ||
        w.first[1] + n >= picture.Height() ||
        std::memcmp(&w.weights[0], &w.weights[static_cast<std::size_t>(w.stride)],
                    sizeof(float) * static_cast<std::size_t>(n)) != 0) {
        return;
    }
    if (n > kMaxWindow) {
        return; // the highest levels: see kMaxWork
    }
    weights_.assign(&w.weights[0], &w.weights[0] + n);
    n_ = n;
    period_ = period;
    phase_ = modulo(first, period);

    // A window that meets a column of length L starts at most n rows above
    // its top (y1) and at its end (y1 + L) at the latest; its sums are kept
    // by the start's phase: index (lo - y1 + n) / period.
    const std::size_t slots = picture.ColumnLengths() * static_cast<std::size_t>(period);
    at_.assign(slots, -1);
    count_.assign(slots, 0);
    std::vector<std::size_t> example(slots, 0); // a bar of each length and phase
    std::size_t total = 0;
    const auto& bars = picture.Bars();
    for (std::size_t b = 0; b < bars.size(); ++b) {
        const WaveformPicture::Bar& bar = bars[b];
        if (bar.runs < 0) {
            continue;
        }
        const int y1 = picture.Mid() - bar.up;
        const auto slot = static_cast<std::size_t>(bar.runs) * static_cast<std::size_t>(period) +
                          static_cast<std::size_t>(modulo(phase_ - y1 + n, period));
        if (at_[slot] >= 0) {
            continue;
        }
        at_[slot] = static_cast<std::ptrdiff_t>(total);
        count_[slot] = (bar.up + bar.down + n) / period + 1;
        example[slot] = b;
        total += static_cast<std::size_t>(count_[slot]);
    }
    // Filled before the first strip, so before the hooks are served again:
    // at the highest levels a window's sum walks so many rows that building
    // it would keep them waiting too long. Then every row sums its own.
    if (total > kMaxSums || total * static_cast<std::size_t>(n) > kMaxWork) {
        period_ = 0;
        return;
    }
    if (storage.size() < total) {
        storage.resize(total); // every one used is written by Fill
    }
    sums_ = storage.data();
    // The row as a painter builds it, so its sums come out the same.
    RowWeights& row = row_;
    if (picture.PixelTables()) {
        row.Spread.resize(static_cast<std::size_t>(n) * 4);
        for (int k = 0; k < n; ++k) {
            std::fill_n(&row.Spread[static_cast<std::size_t>(k) * 4], 4,
                        weights_[static_cast<std::size_t>(k)]);
        }
    }
    row.Running.resize(static_cast<std::size_t>(n) + 1);
    float running = 0.0f;
    row.Running[0] = 0.0f;
    for (int k = 0; k < n; ++k) {
        running += weights_[static_cast<std::size_t>(k)];
        row.Running[static_cast<std::size_t>(k) + 1] = running;
    }
    example_ = std::move(example);
}

bool PixelSumMemo::Common(int first, const float* w, int n) const {
    return Enabled() && n == n_ && first > 0 && first + n < picture_.Height() &&
           modulo(first, period_) == phase_ &&
           std::memcmp(weights_.data(), w, sizeof(float) * weights_.size()) == 0;
}

const TPixel4* PixelSumMemo::Sums(std::size_t b, int lo, std::size_t rows) const {
    const WaveformPicture::Bar& bar = picture_.Bars()[b];
    const int i = lo - (picture_.Mid() - bar.up) + n_;
    if (i < 0) {
        return nullptr;
    }
    const auto slot = static_cast<std::size_t>(bar.runs) * static_cast<std::size_t>(period_) +
                      static_cast<std::size_t>(i % period_);
    const int k = i / period_;
    if (at_[slot] < 0 ||
        static_cast<std::size_t>(k) + rows > static_cast<std::size_t>(count_[slot])) {
        return nullptr;
    }
    return &sums_[static_cast<std::size_t>(at_[slot] + k)];
}

} // namespace ravlo::detail
