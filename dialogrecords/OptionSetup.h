// SPDX-License-Identifier: MIT

#pragma once

// How the option bits of a request become the settings of Qt's file dialog,
// shared by the dialog library and the component's fallback dialogs.

#include "dialogrecords/QuilletDialogsTypes.h"
#include "qtplatform/FileDialogSetup.h"

inline void ApplyOpenOptions(TFileDialogSetup& setup, TOpenOptions options,
                             TOpenOptionsEx optionsEx) {
    setup.MultiSelect = options.Contains(ofAllowMultiSelect);
    setup.FileMustExist = options.Contains(ofFileMustExist);
    setup.OverwritePrompt = options.Contains(ofOverwritePrompt);
    setup.ForceShowHidden = options.Contains(ofForceShowHidden);
    setup.NoPlacesBar = optionsEx.Contains(ofExNoPlacesBar);
}

inline TFileDialogKind FileDialogKindOf(TQLDialogType type) {
    switch (type) {
    case qldtSaveDialog:
        return fdkSave;
    case qldtFolderDialog:
        return fdkFolder;
    case qldtOpenDialog:
        break;
    }
    return fdkOpen;
}
