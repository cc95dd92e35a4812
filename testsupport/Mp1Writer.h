// SPDX-License-Identifier: MIT

#pragma once

// A minimal MPEG-1 Layer I encoder for test fixtures: no Debian encoder
// writes Layer I. It writes 48 kHz stereo frames at 384 kbit/s (384 bytes,
// 384 frames each, no CRC, no padding) whose only content is a steady tone
// in subband 1 (750-1500 Hz); `loud` selects its level.

#include <cstdint>
#include <vector>

namespace ravlo::test {

inline constexpr int kMp1FrameSamples = 384;
inline constexpr int kMp1Rate = 48000;

std::vector<std::uint8_t> MakeLayerOneStream(int frames, bool loud = true);

} // namespace ravlo::test
