// SPDX-License-Identifier: MIT

#pragma once

// The Lanczos-3 kernel in double precision, straight from its definition:
// the reference the resamplers' error is measured against in the tests and
// the benchmarks.

#include <cmath>
#include <numbers>

namespace ravlo::test {

inline double Lanczos3(double x) {
    x = std::abs(x);
    if (x >= 3.0) {
        return 0.0;
    }
    if (x < 1e-12) {
        return 1.0;
    }
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

} // namespace ravlo::test
