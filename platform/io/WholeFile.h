// SPDX-License-Identifier: MIT

#pragma once

// Writing a file whole or not at all: the one way the programs write a file
// they produce (a picture, waveform data, a sample dump). The content goes
// through a FileReplacement, so a failure or a kill at any moment leaves the
// old file (or none) under the name, or the new one, and no temporary file.
//
// Where replacing would lose what writing in place keeps (a target that is
// a device or a pipe, a file with a second hard link, a folder that takes no
// new file), the target is written in place instead, as FileReplacement
// decides. A target the caller may not write is refused.
//
// Before anything is written, the caller's policy sees any regular file
// that stands at the target and may refuse to replace it (it is an input of
// the run, or not a file of the kind the program writes).

#include <ravlo/platform/io/Streams.h>

#include <functional>
#include <string>

struct stat;

namespace ravlo::io {

// Raised when the target is not written because the policy or the
// permissions forbid it; what() gives the reason.
class EWriteRefused : public EStreamError {
public:
    // The reason as message.
    using EStreamError::EStreamError;
};

// Why the existing regular file `target`, whose status is `status` and
// which `handle` has open for reading, must not be replaced; empty when it
// may be.
using ReplacePolicy =
    std::function<std::string(const std::string& target, const struct stat& status, int handle)>;

// How WriteWholeFile treats the file it writes.
struct WholeFileOptions {
    // Asked about an existing regular file before it is replaced or
    // written in place; none lets any file be replaced.
    ReplacePolicy mayReplace;
    // Creates the target's missing folders first.
    bool makeFolders = false;
};

// Writes `target`: `write` receives the name to write the content to (it
// opens, truncating, and writes it, and raises when it cannot) and the rest
// happens here. Throws EWriteRefused, EFOpenError (the folders cannot be
// made), the stream errors of the commit, or whatever `write` raised; the
// target is then as it was, unless it was being written in place.
void WriteWholeFile(const std::string& target,
                    const std::function<void(const std::string& name)>& write,
                    const WholeFileOptions& options = {});

} // namespace ravlo::io
