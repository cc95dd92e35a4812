// SPDX-License-Identifier: MIT

#pragma once

// What a batch settles before it decodes anything.

#include <string>

namespace ravlo::cli {

// Workers when --jobs is not given: one per CPU the process may run on
// (taskset, a container's cpuset), not per CPU of the machine.
int DefaultJobCount();

// Makes Folder (and its parents) as needed and proves a file can be made
// in it; empty when it can, else why not.
std::string CannotWriteInto(const std::string& folder);

} // namespace ravlo::cli
