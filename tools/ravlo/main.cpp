// SPDX-License-Identifier: MIT

#include "commands/Commands.h"

#include <CLI/CLI.hpp>

// Registers the command groups on one CLI11 app, parses the arguments and returns the outcome as
// the exit code. Registration must precede parse, because CLI11 recognises only subcommands
// already added and runs their callbacks while parsing.
int main(int argc, char** argv) {
    using namespace ravlo::cli;
    CLI::App app{"ravlo: ID3v2 tags, thumbnail databases, sample pictures and waveforms"};
    app.set_version_flag("--version", "ravlo " RAVLO_VERSION);
    app.require_subcommand(1);
    int exitCode = kExitSuccess;
    addTagCommands(app, exitCode);
    addDbCommands(app, exitCode);
    addSamplesCommand(app, exitCode);
    addRenderCommand(app, exitCode);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and friends are "errors" that exit 0; real usage errors exit 2.
        return app.exit(e) == 0 ? kExitSuccess : kExitUsage;
    }
    return exitCode;
}
