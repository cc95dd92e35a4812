// SPDX-License-Identifier: MIT

#pragma once

// The comdlg32-compatible calls: the same dialogs, driven by an
// OPENFILENAMEA/W record. Always modal; no host messages.

#include "dialogrecords/QuilletDialogsTypes.h"

std::int32_t runComdlgA(OPENFILENAMEA* ofn, bool save);
std::int32_t runComdlgW(OPENFILENAMEW* ofn, bool save);
