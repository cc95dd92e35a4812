#pragma once

// One place that turns a dialog request into a configured Qt file dialog, so
// the dialog library and the component's fallback dialogs behave alike.
// Always Qt's own dialog (DontUseNativeDialog): the same on every desktop,
// and drivable by tests.

#include "qtplatform/FilterText.h"

#include <string>
#include <vector>

class QFileDialog;

enum class TFileDialogKind { fdkOpen, fdkSave, fdkFolder };
using enum TFileDialogKind;

struct TFileDialogSetup {
    TFileDialogKind Kind = fdkOpen;
    std::string Title;
    std::string DefaultExt;
    std::string FileName;
    std::string InitialDir;
    std::vector<TFilterItem> Filters;
    int FilterIndex = 0; // zero-based; out of range selects the first
    bool MultiSelect = false;
    bool FileMustExist = false;
    bool OverwritePrompt = false;
    bool ForceShowHidden = false;
    bool NoPlacesBar = false;
    std::vector<std::string> Places; // sidebar folders; empty keeps Qt's own
};

void ApplyFileDialogSetup(QFileDialog& dialog, const TFileDialogSetup& setup);

// Zero-based index of the chosen filter, -1 when the dialog has none.
int SelectedFilterIndex(const QFileDialog& dialog);
