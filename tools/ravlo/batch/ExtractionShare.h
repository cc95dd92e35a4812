// SPDX-License-Identifier: MIT

#pragma once

// How many extraction workers a batch gives one file at its start.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ravlo::cli {

// While files keep coming, each worker decodes its own with one; once fewer
// remain than workers (Left: the files not yet taken once the walk has
// ended), the remaining ones share the workers out. Files still in flight
// on other workers are not counted: they end soon after, and a worker left
// without files lends its thread to the long files still being decoded.
//
// A file that is a large share of the bytes found and not yet started
// (Unstarted, counting the file itself; 0 while not known) gets that share
// of the workers at once: handed over first, it would otherwise run on one
// core beside the short ones and be left alone at the end, where lending
// helps only as far as its stretches split. The threads then outnumber the
// cores for a while, which costs the batch no more work.
inline unsigned ExtractionShare(std::optional<std::size_t> left, std::size_t jobs,
                                std::uintmax_t bytes, std::uintmax_t unstarted) {
    const auto most = static_cast<unsigned>(std::max<std::size_t>(jobs, 1));
    unsigned share = 1;
    if (left && *left + 1 < jobs)
        share = static_cast<unsigned>(jobs / (*left + 1));
    if (bytes > 0 && unstarted > 0) {
        const long double part =
            static_cast<long double>(bytes) / static_cast<long double>(std::max(unstarted, bytes));
        share = std::max(share, static_cast<unsigned>(std::lround(part * most)));
    }
    return std::clamp(share, 1u, most);
}

} // namespace ravlo::cli
