// SPDX-License-Identifier: MIT

#pragma once

// Why a file named as audio cannot be decoded, found before the decoders
// see it, so a user reads the reason rather than "no samples".

#include <string>

namespace ravlo::cli {

// Empty for a readable regular file with bytes in it; otherwise what it is
// ("is a folder", "a FIFO, not a regular file", "empty file", "cannot read:
// No such file or directory", ...).
std::string InputFileProblem(const std::string& path);

// The reason given for a readable file that still gave no samples.
inline constexpr const char* kNotDecodable = "no samples: not audio the decoders read, or damaged";

} // namespace ravlo::cli
