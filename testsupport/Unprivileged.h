// SPDX-License-Identifier: MIT

#pragma once

// The permission cases run part of a test as the unprivileged user "nobody",
// in a child process.

#include <functional>
#include <string>
#include <sys/types.h>

namespace ravlo::test {

// Empty when the permission cases can run here, else the reason they cannot
// (for GTEST_SKIP): they need root, to make files of other users and to
// become "nobody", and the user must exist (scripts/install-deps creates it).
std::string unprivilegedSkipReason();
uid_t nobodyUid();
gid_t nobodyGid();
// Returns true when "nobody" can reach Folder: a child switched to that user can
// open it and look up a name inside it. The permission cases check this
// first, so a refused save cannot pass for the wrong reason (a checkout in a
// private folder hides its scratch folders from other users); they make
// their files in the system's temporary folder (ScratchPlace::systemTemp).
bool nobodyCanReach(const std::string& folder);
// Runs `body` as "nobody" in a child process and returns what it returned
// (0 to 254), or -1 when the child could not become "nobody" or died. The
// body must not use gtest assertions: its result is all the parent sees.
int runAsNobody(const std::function<int()>& body);

} // namespace ravlo::test
