// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>
#include <string>

namespace ravlo::cli {

// `ravlo tag dump`: prints the load result, the header values and every
// frame with hashes of its held and its plain data. Returns the exit code.
int runTagDump(const std::string& fileName, std::int64_t offset, bool json);

} // namespace ravlo::cli

namespace ravlo::cli {

// In words, why a tag save changed nothing, for the results that tell of a
// file another program is writing or has changed; null for any other.
const char* TagSaveRefusal(std::uint16_t result);

} // namespace ravlo::cli
