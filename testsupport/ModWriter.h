// SPDX-License-Identifier: MIT

#pragma once

// A small hand-made ProTracker module ("M.K.", 4 channels) for tests: one
// looping square-wave sample played on a left and a right channel, one
// pattern of which 32 rows play before a position jump back to the start.
// At the default speed (6 ticks of 20 ms per row) the song lasts 3.84 s
// until that backward jump.

#include <cstdint>
#include <vector>

namespace ravlo::test {

inline constexpr double kModSongSeconds = 32 * 6 * 0.02;

std::vector<std::uint8_t> MakeTrackerModule();

} // namespace ravlo::test
