// SPDX-License-Identifier: MIT

#include "SpectrumLevels.h"

#include <algorithm>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace ravlo::detail {

std::uint8_t capLevel(double value) {
    if (!(value > 0.0)) { // also NaN
        return 0;
    }
    return value > 255.0 ? 255 : static_cast<std::uint8_t>(value);
}

// One block of 512 frames: 16 times the sum of each channel's magnitudes.
LevelPair SpectrumLevels(const float* buffer, std::size_t channels, DWORD consumed) {
    // The library mixes down to at most two channels; clamping both counts
    // keeps every index inside the buffer even for one that would not.
    const std::size_t c = std::clamp<std::size_t>(channels, 1, 2);
    const std::size_t m = std::min<std::size_t>(consumed / 16, 256);
    // Four partial sums per channel, so the additions do not wait on each
    // other. Left and right are grouped alike, so equal channels still give
    // equal levels; against one sum in index order the rounding differs in
    // the last bits of a double, far below one level.
    double left = 0.0;
    double right = 0.0;
    std::size_t i = 0;
#if defined(__SSE2__)
    if (c == 2) {
        // A (left, right) pair of magnitudes converts to one pair of
        // doubles, so both channels share every instruction.
        __m128d sums[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
        for (; i + 4 <= m; i += 4) {
            const __m128 a = _mm_loadu_ps(&buffer[2 * i]);     // pairs i, i + 1
            const __m128 b = _mm_loadu_ps(&buffer[2 * i + 4]); // pairs i + 2, i + 3
            sums[0] = _mm_add_pd(sums[0], _mm_cvtps_pd(a));
            sums[1] = _mm_add_pd(sums[1], _mm_cvtps_pd(_mm_movehl_ps(a, a)));
            sums[2] = _mm_add_pd(sums[2], _mm_cvtps_pd(b));
            sums[3] = _mm_add_pd(sums[3], _mm_cvtps_pd(_mm_movehl_ps(b, b)));
        }
        const __m128d total =
            _mm_add_pd(_mm_add_pd(sums[0], sums[1]), _mm_add_pd(sums[2], sums[3]));
        left = _mm_cvtsd_f64(total);
        right = _mm_cvtsd_f64(_mm_unpackhi_pd(total, total));
    } else
#endif
    {
        double l[4] = {};
        double r[4] = {};
        for (; i + 4 <= m; i += 4) {
            for (std::size_t j = 0; j < 4; ++j) {
                l[j] += static_cast<double>(buffer[2 * (i + j)]);
                r[j] += static_cast<double>(buffer[c - 1 + 2 * (i + j)]);
            }
        }
        left = (l[0] + l[1]) + (l[2] + l[3]);
        right = (r[0] + r[1]) + (r[2] + r[3]);
    }
    for (; i < m; ++i) {
        left += static_cast<double>(buffer[2 * i]);
        right += static_cast<double>(buffer[c - 1 + 2 * i]);
    }
    left += static_cast<double>(buffer[2 * m]);
    return {capLevel(left * 16.0), capLevel(right * 16.0)};
}

} // namespace ravlo::detail
