// SPDX-License-Identifier: MIT

#pragma once

// What an output of a render may land on. A picture, waveform data or a
// temporary file never replaces or truncates an input of the run, whatever
// name or link leads to it (inputs are told by device and inode), nor an
// existing file of another kind than the output (told by its first bytes):
// a name pattern that happens to name the music must not cost the music.

#include "platform/io/WholeFile.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>

namespace ravlo::cli {

enum class OutputKind {
    picture,      // a PNG file
    waveformData, // binary waveform data (version 1 or 2) or its JSON form
    sampleDump,   // raw level pairs: no mark of their own, any file but an input
};

// Why an existing file whose first bytes are `head` (as many as the file
// has, up to 16) is not a file of `kind`; empty when it is (or is empty).
std::string NotOfKind(OutputKind kind, const std::string& head);

// True when both names lead to one existing file (by device and inode).
bool SameFile(const std::string& a, const std::string& b);

class OutputGuard {
public:
    // Remembers an input of the run; a name that leads nowhere is ignored.
    // Safe to call while other threads ask about outputs.
    void addInput(const std::string& path);
    bool isInput(dev_t device, ino_t inode) const;

    // The policy for WriteWholeFile: refuses an input and an existing file
    // of another kind. Refers to this guard, which must outlive it.
    ravlo::io::ReplacePolicy policy(OutputKind kind) const;

    // The policy's answer for `target` now; empty when it may be written.
    std::string whyNotWrite(const std::string& target, OutputKind kind) const;

private:
    mutable std::mutex mutex_;
    std::set<std::pair<dev_t, ino_t>> inputs_;
};

} // namespace ravlo::cli
