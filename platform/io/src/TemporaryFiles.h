// SPDX-License-Identifier: MIT

#pragma once

// The temporary files a replacement writes beside its target. They carry a
// name only where the file system cannot make an unnamed file, or for the
// moment of the final rename: ".<target name>.<process id>-<number>.tmp",
// the target's name cut to its first 32 bytes.
// A process killed in that moment leaves one behind; the process id in the
// name lets a later writer in the folder tell it is stale and remove it.

#include "platform/io/FileHandle.h"

#include <string>
#include <sys/types.h>

namespace ravlo::io::detail {

// A name of the pattern above for `target`, in its folder, not yet taken
// by this process.
std::string temporaryNameFor(const std::string& target);

// The process id a name of the pattern carries (the name without its
// folder), or 0 when the name is not of the pattern.
pid_t temporaryOwner(const std::string& fileName);

// Removes the temporaries of the pattern in `folder` (empty: the current
// folder) whose process is gone and that no one holds locked. Runs once per
// folder in a process: later calls for the same folder return at once.
void removeStaleTemporaries(const std::string& folder);

// Creates a named temporary of the pattern beside `target` (O_EXCL) and
// locks it (flock) for as long as it stays open, so that no sweep takes it
// for stale. Returns the handle, or an invalid one with errno set.
FileHandle createNamedTemporary(const std::string& target, mode_t mode, std::string& name);

} // namespace ravlo::io::detail
