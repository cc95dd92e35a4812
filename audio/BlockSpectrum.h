#pragma once

// 512-point real FFT magnitudes with a Hann window and unitary scale, so a
// block's magnitudes do not depend on the FFT length's normalisation.

#include <cstddef>
#include <memory>

namespace ravlo::audio {

inline constexpr std::size_t kFftSize = 512;
inline constexpr std::size_t kFftBins = kFftSize / 2;

// Windows every channel of a block in one pass over the interleaved data,
// then transforms each channel with the same plan.
class Spectrum512 {
public:
    explicit Spectrum512(std::size_t channels); // 1 or 2
    ~Spectrum512();
    Spectrum512(const Spectrum512&) = delete;
    Spectrum512& operator=(const Spectrum512&) = delete;

    // Magnitudes of `count` (<= 512) interleaved frames, zero-padded to 512;
    // writes bin k of channel c to out[k * channels + c].
    void magnitudes(const float* frames, std::size_t count, float* out);

private:
    struct Plan;
    std::unique_ptr<Plan> plan_;
};

} // namespace ravlo::audio
