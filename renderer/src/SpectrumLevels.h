// SPDX-License-Identifier: MIT

#pragma once

// The level pair of one 512-frame block, from the block's spectrum: shared
// by the one-pass decode and the segments, so both give the same bytes.

#include "audio/bass.h"

#include <cstddef>
#include <cstdint>

namespace ravlo::detail {

struct LevelPair {
    std::uint8_t left = 0;
    std::uint8_t right = 0;
};

// Truncated, 0 below zero and for NaN, 255 above it.
std::uint8_t capLevel(double value);

// `buffer` holds the 513 floats of one spectrum request (the spare value
// last, 0), `consumed` is the request's result.
LevelPair SpectrumLevels(const float* buffer, std::size_t channels, DWORD consumed);

} // namespace ravlo::detail
