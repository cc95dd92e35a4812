#pragma once

// `ravlo render ... --out-dir DIR`: many inputs drawn by a pool of workers.

#include "batch/OutputNames.h"

#include <string>
#include <vector>

namespace ravlo::cli {

struct PictureArgs;

struct BatchArgs {
    std::string outDir;
    std::string dataDir; // empty: no waveform data
    std::string pattern = OutputNames::kDefaultPattern;
    std::vector<std::string> extensions; // empty: the library's audio types
    int jobs = 0;                        // 0: one per core
};

// Exit code: success; failure when any file failed; 130 when Ctrl-C stopped
// the run; usage for options that cannot work.
int RunBatchRender(const std::vector<std::string>& inputs, const PictureArgs& picture,
                   const BatchArgs& batch);

} // namespace ravlo::cli
