// SPDX-License-Identifier: MIT

#pragma once

// Each subsystem's subcommands register themselves on the top-level app.
// Callbacks store the process exit code in `exitCode`.

#include <cstdint>
#include <string>

namespace CLI {
class App;
}

namespace ravlo::cli {

enum ExitCode : int {
    kExitSuccess = 0, // the operation succeeded
    kExitFailure = 1, // the operation failed (its result is printed)
    kExitUsage = 2,   // the command line was wrong
    // A batch stopped early because --max-failures files failed: the rest
    // were not tried, and trying again will not mend them.
    kExitTooManyFailures = 3,
};

void addTagCommands(CLI::App& app, int& exitCode);
void addDbCommands(CLI::App& app, int& exitCode);
void addSamplesCommand(CLI::App& app, int& exitCode);
void addRenderCommand(CLI::App& app, int& exitCode);

// --threads N: the workers that decode one long recording at once.
void AddThreadsOption(CLI::App& command, unsigned& threads);

// Why a recording got no sample picture when it holds more blocks than the
// largest picture; with the recording's sample rate (0: unknown) it says
// how long a recording may be.
std::string RecordingTooLongText(std::uint32_t sampleRate);

} // namespace ravlo::cli
