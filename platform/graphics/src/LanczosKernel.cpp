// SPDX-License-Identifier: MIT

#include "platform/graphics/Resamplers.h"

#include <cmath>
#include <numbers>

// Evaluates the Lanczos windowed sinc, symmetric in x and zero from width_ outward.
double TLanczosKernel::Filter(double x) const {
    x = std::abs(x);
    if (x >= width_) {
        return 0.0;
    }
    // The formula is 0/0 at zero, so its limit is returned.
    if (x < 1e-9) {
        return 1.0;
    }
    const double px = std::numbers::pi * x;
    return width_ * std::sin(px) * std::sin(px / width_) / (px * px);
}

std::unique_ptr<TCustomKernel> TLanczosKernel::Clone() const {
    return std::make_unique<TLanczosKernel>(*this);
}
