// SPDX-License-Identifier: MIT

#pragma once

// The dialog component's unit: the library's records, callback, messages
// and entry-point types, the option and kind types, and TQuilletDialog.

#include "dialogrecords/QuilletDialogsTypes.h"
#include "dialogs/QuilletDialog.h"
