// SPDX-License-Identifier: MIT

#pragma once

// Test hooks of the platform's file layer, for the crash-safety tests of
// every folder. Not installed: a program has no business with them. The
// functions live in platform_io; the target platform_io_testing offers
// this header.

#include <cstdint>
#include <functional>

namespace ravlo::io::testing {

// Fault injection for crash-safety tests. Counts the mutating operations
// (writes, size changes, renames, syncs) that this thread makes through the
// stream classes and the file helpers of platform/io, and makes operation number `n`
// (1-based) fail as the operating system would, with EIO. 0 disables.
void FailMutationNumber(std::int64_t n);
// Mutating operations counted on this thread since the last call of
// FailMutationNumber (or thread start).
std::int64_t MutationCount();

// Runs `hook` in every commit of a FileReplacement on this thread, after the
// temporary file is on the disk and before it takes the name: the moment a
// slow disk stretches. Empty to stop.
void SetCommitHook(std::function<void()> hook);

} // namespace ravlo::io::testing
