// SPDX-License-Identifier: MIT

#include "testsupport/Process.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace ravlo::test {

// Starts the command through popen, gathers its output until the pipe ends, and only then waits
// for its status, so a program that prints a lot cannot block on a full pipe. The redirection is
// appended as text and therefore binds to the last command of a pipeline or list.
int run(const std::string& command, std::string* output, StandardError standardError) {
    const char* redirect = standardError == StandardError::merged ? " 2>&1" : " 2>/dev/null";
    std::FILE* pipe = ::popen((command + redirect).c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::string out;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        out.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    if (output != nullptr) {
        *output = out;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Closes the quotes around each single quote and escapes it outside them: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace ravlo::test
