#include <CLI/CLI.hpp>

#include "tools/ravlo/Commands.h"

namespace ravlo::cli {

void addRenderCommand(CLI::App& /*app*/, int& /*exitCode*/) {}

} // namespace ravlo::cli
