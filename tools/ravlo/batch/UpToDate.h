// SPDX-License-Identifier: MIT

#pragma once

// Whether a batch can leave a file alone: every output it would write is
// there and newer than the file itself.

#include <string>
#include <vector>

namespace ravlo::cli {

// True when every name in Outputs is a regular file modified after Input.
bool OutputsNewerThan(const std::string& input, const std::vector<std::string>& outputs);

} // namespace ravlo::cli
