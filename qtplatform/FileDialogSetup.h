// SPDX-License-Identifier: MIT

#pragma once

// One place that turns a dialog request into a configured Qt file dialog, so
// the dialog library and the component's fallback dialogs behave alike.
// Always Qt's own dialog (DontUseNativeDialog): the same on every desktop,
// and drivable by tests.

#include "qtplatform/FilterText.h"

#include <QStringList>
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

// The names a confirmed dialog returns. Where several may be chosen, these
// are the names in the name box, each one whether or not the current filter
// shows it: Qt's own list keeps only those that are also selected in the
// view once any of them is.
QStringList ChosenFiles(const QFileDialog& dialog);

// The names typed into a name box: each one between double quotes, or the
// whole text when it has none.
QStringList TypedNames(const QString& text);
