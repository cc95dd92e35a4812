// SPDX-License-Identifier: MIT

#pragma once

#include <cerrno>

// Shared by the stream and file helpers: every mutating call asks first
// whether the fault-injection test hook wants it to fail.
namespace ravlo::io::detail {

// Returns true when this mutation is the one chosen to fail; errno is then EIO.
bool injectFault();

} // namespace ravlo::io::detail
