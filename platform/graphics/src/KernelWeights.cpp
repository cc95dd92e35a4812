// SPDX-License-Identifier: MIT

#include "platform/graphics/KernelWeights.h"

#include "platform/graphics/Resamplers.h"

#include <algorithm>
#include <cmath>

namespace ravlo::detail {

AxisWeights BuildAxisWeights(const TCustomKernel& kernel, const AxisSpans& spans) {
    const auto [dstStart, dstLen, clipLo, clipHi, srcStart, srcLen, srcLo, srcHi] = spans;
    AxisWeights w;
    w.dstFirst = clipLo;
    const int entries = std::max(clipHi - clipLo, 0);
    const double scale = static_cast<double>(dstLen) / srcLen;
    const double filterScale = std::min(scale, 1.0);
    const double radius = kernel.GetWidth() / filterScale;
    w.stride = static_cast<int>(std::ceil(2.0 * radius)) + 1;
    w.first.resize(entries);
    w.count.resize(entries);
    w.weights.assign(static_cast<std::size_t>(entries) * w.stride, 0.0f);
    w.srcMin = srcHi;
    w.srcMax = srcLo;

    std::vector<double> raw(w.stride);
    // Entries whose centre sits at the same offset from their first source
    // index take the kernel at the same arguments, so their weights are the
    // same floats: at an integer factor every entry away from the edges is
    // such a repeat, at a fractional one they recur with a short period.
    // Each distinct (offset, count) is computed once; the kernel is a pure
    // function of its argument.
    struct Known {
        double offset;
        int count;
        int entry;
    };
    constexpr std::size_t kKnown = 16;
    std::vector<Known> known;
    known.reserve(kKnown);
    std::size_t nextKnown = 0;
    for (int e = 0; e < entries; ++e) {
        // Pixel j covers [j, j + 1); centres sit at j + 0.5.
        const double centre = srcStart + (clipLo + e - dstStart + 0.5) / scale;
        int lo = static_cast<int>(std::ceil(centre - radius - 0.5));
        int hi = static_cast<int>(std::floor(centre + radius - 0.5)) + 1;
        lo = std::max(lo, srcLo);
        hi = std::min({hi, srcHi, lo + w.stride});
        // With 0 <= lo <= centre the difference is a multiple of centre's
        // last place no larger than centre, so it is exact, and equal
        // offsets mean equal arguments. Other entries (a centre left of the
        // first source index) are simply computed.
        const bool exactOffset = lo >= 0 && lo <= centre && centre < 0x1p52;
        const double offset = exactOffset ? centre - lo : 0.0;
        const auto same = std::find_if(known.begin(), known.end(), [&](const Known& k) {
            return k.offset == offset && k.count == hi - lo;
        });
        if (exactOffset && hi > lo && same != known.end()) {
            w.first[e] = lo;
            w.count[e] = hi - lo;
            std::copy_n(&w.weights[static_cast<std::size_t>(same->entry) * w.stride], hi - lo,
                        &w.weights[static_cast<std::size_t>(e) * w.stride]);
            w.srcMin = std::min(w.srcMin, lo);
            w.srcMax = std::max(w.srcMax, hi);
            continue;
        }
        double sum = 0.0;
        int n = 0;
        for (int j = lo; j < hi; ++j, ++n) {
            raw[n] = kernel.Filter((j + 0.5 - centre) * filterScale);
            sum += raw[n];
        }
        if (n == 0 || std::abs(sum) < 1e-12) {
            w.first[e] = std::max(lo, srcLo);
            w.count[e] = 0;
            continue;
        }
        w.first[e] = lo;
        w.count[e] = n;
        float* out = &w.weights[static_cast<std::size_t>(e) * w.stride];
        for (int k = 0; k < n; ++k) {
            out[k] = static_cast<float>(raw[k] / sum);
        }
        if (exactOffset) {
            const Known entry{offset, n, e};
            if (known.size() < kKnown) {
                known.push_back(entry);
            } else {
                known[nextKnown] = entry;
                nextKnown = (nextKnown + 1) % kKnown;
            }
        }
        w.srcMin = std::min(w.srcMin, lo);
        w.srcMax = std::max(w.srcMax, hi);
    }
    if (w.srcMin > w.srcMax) {
        w.srcMin = w.srcMax = srcLo;
    }
    return w;
}

} // namespace ravlo::detail
