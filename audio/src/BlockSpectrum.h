// SPDX-License-Identifier: MIT

#pragma once

// 512-point real FFT magnitudes with a Hann window and unitary scale, so a
// block's magnitudes do not depend on the FFT length's normalisation.

#include <cstddef>
#include <memory>

namespace ravlo::audio {

inline constexpr std::size_t kFftSize = 512;
inline constexpr std::size_t kFftBins = kFftSize / 2;

class BlockSpectrum {
public:
    virtual ~BlockSpectrum() = default;
    BlockSpectrum() = default;
    BlockSpectrum(const BlockSpectrum&) = delete;
    BlockSpectrum& operator=(const BlockSpectrum&) = delete;

    // Magnitudes of `count` (<= 512) interleaved frames, zero-padded to 512;
    // writes bin k of channel c to out[k * channels + c].
    virtual void magnitudes(const float* frames, std::size_t count, float* out) = 0;
};

// Windows every channel of a block in one pass over the interleaved data,
// then transforms each channel with the same plan. `channels` is 1 or 2.
std::unique_ptr<BlockSpectrum> MakeSpectrum512(std::size_t channels);

} // namespace ravlo::audio
