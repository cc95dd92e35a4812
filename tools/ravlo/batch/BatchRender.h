// SPDX-License-Identifier: MIT

#pragma once

// `ravlo render ... --out-dir DIR`: many inputs drawn by a pool of workers.

#include "batch/OutputNames.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ravlo::cli {

struct PictureArgs;

struct BatchArgs {
    std::string outDir;
    std::string dataDir; // empty: no waveform data
    std::string pattern = OutputNames::kDefaultPattern;
    std::vector<std::string> extensions; // empty: the library's audio types
    int jobs = 0;                        // 0: one per CPU the process may use
    bool skipExisting = false;           // leave files whose outputs are newer
    bool nullSeparated = false;          // names on standard input end in NUL
    int dataBits = 8;                    // of the waveform data's values
    std::size_t maxFailures = 0;         // stop after this many (0: never)
    // Pixels of the picture times the jobs: each job draws on a picture of
    // its own. The default lets one job draw the largest picture.
    std::int64_t maxPixels = kDefaultMaxPixels;
    static constexpr std::int64_t kDefaultMaxPixels = std::int64_t{1} << 28;
};

// Exit code: success; failure when any file failed or the output folders
// cannot be written; kExitTooManyFailures when --max-failures stopped the
// run; 130 when Ctrl-C did; usage for options that cannot work.
int RunBatchRender(const std::vector<std::string>& inputs, const PictureArgs& picture,
                   const BatchArgs& batch);

} // namespace ravlo::cli
