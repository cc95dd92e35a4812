// SPDX-License-Identifier: MIT

#pragma once

// Running a program the way a user would, through the shell.

#include <string>

namespace ravlo::test {

// What the program's standard error does: joins the captured output, or is
// dropped (for output that is parsed, such as JSON).
enum class StandardError { merged, discarded };

// Runs Command through the shell and returns its exit status (-1 when it
// did not exit normally); Output receives what it printed.
int run(const std::string& command, std::string* output = nullptr,
        StandardError standardError = StandardError::merged);

// Command quoted for the shell as one word.
std::string shellQuoted(const std::string& text);

} // namespace ravlo::test
