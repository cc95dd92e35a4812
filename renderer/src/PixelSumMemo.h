// SPDX-License-Identifier: MIT

#pragma once

// Sums of a column's own pixels under a target row's kernel weights,
// computed once per column length and shared by every bar and row that
// needs the same one. At a whole-number level every target row whose window
// no edge of the picture cuts has the same weights (the common ones), and
// consecutive such rows start their windows a level apart; a column of one
// length gives the same sum wherever a window starts at the same place
// relative to its top, whichever bar and row. The picture's columns come in
// few lengths, so most of a drawing's column sums are looked up here.
// Filled before the strips are drawn (half by each drawing thread) and only
// read while they are, so both threads share it as it is.

#include "WaveformPicture.h"

#include <cstddef>
#include <vector>

namespace ravlo::detail {

class PixelSumMemo {
public:
    // Empty (Enabled false) unless the rows of the middle of the target have
    // common weights and the sums fit its bound.
    // Storage holds the sums (kept by the caller from one drawing to the
    // next, so its memory is not faulted in afresh every time).
    PixelSumMemo(const WaveformPicture& Picture, int TargetHeight, std::vector<TPixel4>& Storage);

    bool Enabled() const { return period_ != 0; }

    // Computes part Part of Parts of the sums; every part is filled, by one
    // thread each, before Sums is asked. Throws only when out of memory.
    void Fill(std::size_t Part, std::size_t Parts);
    // Rows between the windows of consecutive common rows.
    int Period() const { return period_; }

    // Whether a row of First and N weights W has the common weights.
    bool Common(int First, const float* W, int N) const;

    // The sums of painted bar b for consecutive common rows, the first of
    // which starts its window at Lo: Sums[k] for the k-th of them. Null when
    // they are not tabulated (a window starting too far out).
    const TPixel4* Sums(std::size_t b, int Lo, std::size_t Rows) const;

private:
    // Fill's body, and its builds for each CpuLevel.
    [[gnu::always_inline]] inline void fillSums(std::size_t part, std::size_t parts);
    void fillLevel3(std::size_t part, std::size_t parts);
    void fillBaseline(std::size_t part, std::size_t parts);

    // Sums it keeps at most (16 bytes each), and the most rows their
    // windows may cover together.
    static constexpr std::size_t kMaxSums = std::size_t{1} << 18;
    static constexpr std::size_t kMaxWork = std::size_t{1} << 26;
    // Windows of more rows (levels above about 170) are not looked at: the
    // work bound would refuse them anyway, and the look costs a table per
    // length and window start.
    static constexpr int kMaxWindow = 1024;
    const WaveformPicture& picture_;
    std::vector<float> weights_; // the common weights
    int n_ = 0;
    int period_ = 0;                 // rows between the windows of consecutive rows
    int phase_ = 0;                  // where common rows' windows start, modulo period_
    std::vector<std::ptrdiff_t> at_; // per column length and phase
    std::vector<int> count_;         // sums per column length and phase
    TPixel4* sums_ = nullptr;
    std::vector<std::size_t> example_; // per length and phase: a bar of it
    RowWeights row_;                   // the common weights as a painter's row
};

} // namespace ravlo::detail
