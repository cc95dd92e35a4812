// SPDX-License-Identifier: MIT

#pragma once

// Crafted ID3v2 tags for the tests of hostile input: version 2.4 tags whose
// frames FFmpeg's own tag reader would trust.

#include <cstdint>
#include <string>
#include <vector>

namespace ravlo::test {

// A tag holding a title frame and `frames` PRIV frames, each compressed
// (with a data length indicator) from `zeroBytes` zeros but declaring
// `declaredBytes` once inflated.
std::vector<std::uint8_t> CompressedPrivTag(const std::string& title, int frames,
                                            std::uint32_t declaredBytes, std::size_t zeroBytes);

} // namespace ravlo::test
