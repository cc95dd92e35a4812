#include <CLI/CLI.hpp>

#include "tools/ravlo/Commands.h"

namespace ravlo::cli {

void addSamplesCommand(CLI::App& /*app*/, int& /*exitCode*/) {}

} // namespace ravlo::cli
