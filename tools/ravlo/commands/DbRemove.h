// SPDX-License-Identifier: MIT

#pragma once

// `ravlo db delete` and `ravlo db prune`: the subcommands that take entries
// out of a database file. Each returns the exit code.

#include <string>

namespace ravlo::cli {

int deleteDbEntry(const std::string& dbFile, const std::string& file);
int pruneDbEntries(const std::string& dbFile);

} // namespace ravlo::cli
