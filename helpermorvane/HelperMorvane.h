// SPDX-License-Identifier: MIT

#pragma once

// Small routines of the demo's main window, shared with the command-line
// program: colour text parsing, a 64-bit file size query and the creation of
// an empty file. Qt-free, so a program without a GUI can use them.

#include <ravlo/platform/graphics/Color32.h>
#include <ravlo/platform/io/ConvertError.h>

#include <cstdint>
#include <stdexcept>
#include <string>

// HexToColor32 raises EConvertError when a text is not a number in the
// expected notation; the demo's colour handlers catch it and keep the
// previous colour.

// Raised when a file cannot be created.
class EFCreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses one to eight significant hexadecimal digits (either case, leading
// zeros allowed) as an AARRGGBB colour: "FF00FF00" is opaque green, a text of
// fewer than seven digits has alpha 0. Anything else, including blanks, a
// sign, a "$" or "0x" prefix and values above FFFFFFFF, raises EConvertError.
TColor32 HexToColor32(const std::string& S);

// Size in bytes of the regular file FileName; -1 when it does not exist, is
// not a regular file (a folder, for one) or cannot be queried. Never raises.
// The platform's ravlo::io::FileSizeOf under the unit's name.
std::int64_t GetFileSize64(const std::string& FileName);

// Creates FileName as a file of 0 bytes and returns true. Returns false and
// leaves the file alone when a file of that name exists already; raises
// EFCreateError when the file cannot be created (a folder of that name, a
// missing or unwritable folder).
bool CreateEmptyFile(const std::string& FileName);
