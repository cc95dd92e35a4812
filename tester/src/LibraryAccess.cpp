// SPDX-License-Identifier: MIT

#include "LibraryAccess.h"

#include "dialogrecords/QuilletDialogsTypes.h"

// Loads the library and looks up one entry point, giving back either Entry with its Library or a
// Failure line for the memo.
TLoadedEntry loadEntryPoint(const char* name) {
    TLoadedEntry loaded;
    loaded.Library = TQuilletDialogsLibrary::Load();
    if (loaded.Library == nullptr) {
        loaded.Failure = QStringLiteral("%1 could not be loaded; nothing was called.")
                             .arg(QString::fromLatin1(QuilletDialogsLibraryName));
        return loaded;
    }
    loaded.Entry = loaded.Library->Resolve(name);
    if (loaded.Entry == nullptr) {
        loaded.Library.reset();
        loaded.Failure =
            QStringLiteral("%1 has no entry point %2; nothing was called.")
                .arg(QString::fromLatin1(QuilletDialogsLibraryName), QString::fromLatin1(name));
    }
    // Callers must keep this object while they use Entry, since dropping Library unloads the code
    // it points to.
    return loaded;
}
