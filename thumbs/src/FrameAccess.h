// SPDX-License-Identifier: MIT

#pragma once

// What the database needs of a frame beyond the tag library's own calls:
// the bytes a caller's stream hands over, and replacing a frame's held data
// whole, in plain form, while the frame keeps the flags it declares.

#include <cstdint>
#include <vector>

class Tid3v2tag;
class TMemoryStream;

namespace ravlo::detail {

// The bytes SetFrameData would take from Stream: from its position to its
// end, or all of it when it stands at its end (how a caller that has just
// filled it hands it over).
std::vector<std::uint8_t> handedOverBytes(TMemoryStream& stream);

// Replaces frame `index`'s held data with `bytes`, held plain (neither
// compressed nor unsynchronised); its declared flags stay, so a save brings
// the data back into the declared form. Raises ERangeError for a bad index.
void replaceHeldData(Tid3v2tag& tag, std::uint32_t index, const std::vector<std::uint8_t>& bytes);

// Brings frame `index`'s held data into plain form as its declared flags
// require. False when that fails or the data stays encrypted.
bool makeHeldDataPlain(Tid3v2tag& tag, std::uint32_t index);

} // namespace ravlo::detail
