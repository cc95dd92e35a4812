#pragma once

// The comdlg32-compatible calls: the same dialogs, driven by an
// OPENFILENAMEA/W record. Always modal; no host messages.

#include "dialogrecords/QuilletDialogsTypes.h"

std::int32_t RunComdlgA(OPENFILENAMEA* ofn, bool save);
std::int32_t RunComdlgW(OPENFILENAMEW* ofn, bool save);
