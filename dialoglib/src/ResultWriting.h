// SPDX-License-Identifier: MIT

#pragma once

// Writing a dialog's outcome into buffers the caller sized. Nothing is ever
// written past a stated size: a name that does not fit whole is left out,
// and a list always keeps room for its closing empty name.

#include "dialogrecords/QuilletDialogsTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct TDialogOutcome {
    std::vector<std::string> Names; // UTF-8, in the order the user chose them
    int FilterIndex = -1;           // zero-based, -1 when the dialog had no filters
};

// Fills a results record: Success, the FileName buffer (the first name, or
// empty when it does not fit), the Files buffer (names in order while they
// fit, then the empty name), FileCount (names written) and FilterIndex.
void writeOutcome(TOpenDialogResults& results, const TDialogOutcome& outcome);

// The comdlg32 file buffer: every name, then an empty one, or nothing at all
// when they do not all fit (the call then fails, as comdlg32 does with a
// buffer that is too small). Capacity counts characters.
struct TComdlgWrite {
    bool Written = false;
    std::uint16_t FileOffset = 0;    // of the first name's file part
    std::uint16_t FileExtension = 0; // of its extension, 0 when it has none
};
TComdlgWrite writeNamesA(char* buffer, std::uint32_t capacity,
                         const std::vector<std::string>& names);
TComdlgWrite writeNamesW(char16_t* buffer, std::uint32_t capacity,
                         const std::vector<std::string>& names);
