// SPDX-License-Identifier: MIT

#pragma once

// Helpers of the tag tests that need the tag library: the scratch folder
// they use and reaching a frame's held data. The byte builders of hand-made
// tags are in testsupport/TagBytes.h, for every folder's tests.

#include "tags/id3v2.h"
#include "testsupport/Process.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/TagBytes.h"
#include "testsupport/Unprivileged.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ravlo::test {

// The tag tests' scratch folder lives where every user can reach it; files
// are named by path(name).
class TempDir : public ScratchDir {
public:
    TempDir() : ScratchDir(ScratchPlace::systemTemp, "ravlo-tags") {}
    using ScratchDir::path;
    std::string path(const std::string& name) const { return file(name); }
};

// How many entries the folder holds: a save that left a temporary or a
// journal behind shows in it.
std::size_t entriesIn(const std::string& dir);

// The frame's held data.
Bytes held(const Tid3v2tag& tag, std::uint32_t index);
void setHeld(Tid3v2tag& tag, std::uint32_t index, const Bytes& bytes);
// Adds a frame holding `bytes` and returns its index.
std::uint32_t addFrame(Tid3v2tag& tag, const std::string& id, const Bytes& bytes);

} // namespace ravlo::test
