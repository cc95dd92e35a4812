#pragma once

// 512-point real FFT magnitudes with a Hann window and unitary scale, so a
// block's magnitudes do not depend on the FFT length's normalisation.

#include <cstddef>
#include <memory>

namespace ravlo::audio {

inline constexpr std::size_t kFftSize = 512;
inline constexpr std::size_t kFftBins = kFftSize / 2;

class Spectrum512 {
public:
    Spectrum512();
    ~Spectrum512();
    Spectrum512(const Spectrum512&) = delete;
    Spectrum512& operator=(const Spectrum512&) = delete;

    // Magnitudes of channel `channel` of `count` (<= 512) interleaved frames,
    // zero-padded to 512; writes bins 0..255 to out[0], out[stride], ...
    void magnitudes(const float* frames, std::size_t count, std::size_t channels,
                    std::size_t channel, float* out, std::size_t stride);

private:
    struct Plan;
    std::unique_ptr<Plan> plan_;
};

} // namespace ravlo::audio
