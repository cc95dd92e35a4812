// SPDX-License-Identifier: MIT

#pragma once

// The text side of the database: catalogue lines in and out of the "CATA"
// frame, decimal numbers in the lines, and file name matching.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravlo::detail {

// The most catalogue lines read: a million entries of four lines. Each line
// costs a string of its own, so without a limit a deflated catalogue frame
// of a few hundred kilobytes, unpacked to 256 MB of line breaks, would ask
// for gigabytes.
inline constexpr std::size_t kMaxCatalogLines = 4'000'000;

// Lines separated by CR, LF or CR LF; a last line without a terminator
// counts, a final terminator adds no empty line. A text of more than
// maxLines lines is refused as damaged: no lines at all.
std::vector<std::string> splitCatalogLines(std::string_view text,
                                           std::size_t maxLines = kMaxCatalogLines);
// Every line followed by CR LF.
std::string joinCatalogLines(const std::vector<std::string>& lines);

// A decimal number with an optional sign that fits into 64 bits; nothing
// else (no blanks, no hexadecimal) counts as a number.
std::optional<std::int64_t> parseDecimal(std::string_view text);

// The name part of a path: the text after the last '/'.
std::string_view fileNamePart(std::string_view path);

// Upper-cases UTF-8 text by the system locale's rules (ASCII as the fast
// path); bytes that are not valid UTF-8 are kept as they are.
std::string upperCaseName(std::string_view text);

// Compares file names as the catalogue does: name parts only, both
// upper-cased. `upperName` is upperCaseName(fileNamePart(...)) of the name
// looked for, computed once per search.
bool catalogLineMatches(std::string_view line, const std::string& upperName);

} // namespace ravlo::detail
