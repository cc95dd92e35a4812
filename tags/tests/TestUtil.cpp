// SPDX-License-Identifier: MIT

#include "TestUtil.h"

#include <filesystem>
#include <stdexcept>

namespace ravlo::test {

// Moves bytes in and out of a frame's stream through Entry, and counts folder entries. Frame
// indexes start at 1, as a 0 from AddFrame means the id was refused.
std::size_t entriesIn(const std::string& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) {
        ++n;
    }
    return n;
}

Bytes held(const Tid3v2tag& tag, std::uint32_t index) {
    TMemoryStream& s = *tag.FrameIndex.Entry(index).Stream;
    return Bytes(s.GetMemory(), s.GetMemory() + s.GetSize());
}

void setHeld(Tid3v2tag& tag, std::uint32_t index, const Bytes& bytes) {
    // Assign gets a copy of its own, so the caller's bytes stay usable for comparison.
    tag.FrameIndex.Entry(index).Stream->Assign(Bytes(bytes));
}

std::uint32_t addFrame(Tid3v2tag& tag, const std::string& id, const Bytes& bytes) {
    const std::uint32_t index = tag.FrameIndex.AddFrame(id);
    if (index == 0) {
        throw std::runtime_error("bad frame id " + id);
    }
    setHeld(tag, index, bytes);
    return index;
}

} // namespace ravlo::test
