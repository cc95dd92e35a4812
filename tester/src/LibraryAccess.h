// SPDX-License-Identifier: MIT

#pragma once

// One click's hold on the dialog library: loaded afresh through the same
// search the component uses, one entry point resolved by name.

#include "dialogs/QuilletDialogsLibrary.h"

#include <QString>
#include <memory>

struct TLoadedEntry {
    std::unique_ptr<TQuilletDialogsLibrary> Library; // unloads when dropped
    void* Entry = nullptr;
    QString Failure; // the memo line when Entry is nullptr

    template <typename Function> Function As() const { return reinterpret_cast<Function>(Entry); }
};

// The library is left unloaded again when the entry point is missing.
TLoadedEntry loadEntryPoint(const char* name);
