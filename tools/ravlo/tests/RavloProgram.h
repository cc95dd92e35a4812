// SPDX-License-Identifier: MIT

#pragma once

// The program under test. A missing program fails the tests that need it:
// a skipped command-line suite would pass a broken build.

#include <filesystem>
#include <string>

namespace ravlo::test {

inline std::string RavloProgram() {
    return std::string(RAVLO_BINARY_DIR) + "/bin/ravlo";
}

inline bool RavloProgramBuilt() {
    return std::filesystem::is_regular_file(RavloProgram());
}

} // namespace ravlo::test
