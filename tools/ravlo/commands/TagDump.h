#pragma once

#include <cstdint>
#include <string>

namespace ravlo::cli {

// `ravlo tag dump`: prints the load result, the header values and every
// frame with hashes of its held and its plain data. Returns the exit code.
int runTagDump(const std::string& fileName, std::int64_t offset, bool json);

} // namespace ravlo::cli
