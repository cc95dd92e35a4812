// SPDX-License-Identifier: MIT

#include "dialogs/QuilletDialog.h"

#include "CallbackSlots.h"
#include "dialogrecords/GuidText.h"
#include "dialogs/QuilletDialogsLibrary.h"

#include <QApplication>
#include <QFileDialog>
#include <algorithm>
#include <stdexcept>
#include <string>

TQuilletDialog::TQuilletDialog(QObject* owner, TQuilletDialogEdition edition)
    : QObject(owner), edition_(edition) {
    // There is no form designer here, so every component starts with the
    // null GUID; a form that wants one sets DialogGUID.
    BindLibrary();
}

TQuilletDialog::~TQuilletDialog() {
    // Destructors do not throw; what could fail here reports by result, so
    // both editions end the same way.
    files_.clear();
    releaseOutstanding();
    ravlo::detail::forgetCallbackOwner(this);
    library_.reset();
    openDialog_.reset();
    saveDialog_.reset();
}

void TQuilletDialog::SetFilterIndex(int value) {
    params_.FilterIndex = value;
    results_.FilterIndex = value;
}

void TQuilletDialog::SetMaxFiles(uint value) {
    // Refused here, where the value is given, rather than as a silent false
    // from every later Execute.
    if (value > QuilletDialogsMaxFiles) {
        throw std::out_of_range("MaxFiles " + std::to_string(value) + " is more than the " +
                                std::to_string(QuilletDialogsMaxFiles) +
                                " names the dialog library can return");
    }
    maxFiles_ = value;
}

void TQuilletDialog::SetOptions(TOpenOptions value) {
    if (edition_ == qdeRavloDemo) {
        // That edition's option type ends at ofNoClose.
        value = value - TOpenOptions{ofIntegrate, ofStayOnTop};
    }
    options_ = value;
}

QString TQuilletDialog::DialogGUID() const {
    return QString::fromStdString(GuidToString(params_.DialogGUID));
}

void TQuilletDialog::SetDialogGUID(const QString& value) {
    params_.DialogGUID = StringToGuid(value.toStdString());
}

bool TQuilletDialog::BindLibrary() {
    library_ = TQuilletDialogsLibrary::Load();
    bool bound = false;
    if (library_ != nullptr) {
        TEntryPoints found;
        found.OpenDialog =
            library_->Resolve<TQuilletDialogs_OpenDialog>("QuilletDialogs_OpenDialog");
        found.SaveDialog =
            library_->Resolve<TQuilletDialogs_OpenDialog>("QuilletDialogs_SaveDialog");
        found.FolderDialog =
            library_->Resolve<TQuilletDialogs_OpenDialog>("QuilletDialogs_FolderDialog");
        found.SettingsWindow =
            library_->Resolve<TQuilletDialogs_SettingsWindow>("QuilletDialogs_SettingsWindow");
        found.InitParams = library_->Resolve<TQuilletDialogs_InitTOpenDialogParams>(
            "QuilletDialogs_InitTOpenDialogParams");
        found.FreeParams = library_->Resolve<TQuilletDialogs_FreeTOpenDialogParams>(
            "QuilletDialogs_FreeTOpenDialogParams");
        found.InitResults = library_->Resolve<TQuilletDialogs_InitTOpenDialogResults>(
            "QuilletDialogs_InitTOpenDialogResults");
        found.FreeResults = library_->Resolve<TQuilletDialogs_FreeTOpenDialogResults>(
            "QuilletDialogs_FreeTOpenDialogResults");
        bound = found.OpenDialog && found.SaveDialog && found.FolderDialog &&
                found.SettingsWindow && found.InitParams && found.FreeParams && found.InitResults &&
                found.FreeResults;
        if (bound) {
            entry_ = found;
        } else {
            library_.reset();
        }
    }
    if (!bound) {
        entry_ = TEntryPoints{};
        if (edition_ == qdeTester) {
            createFallbackDialogs();
        }
    }
    return bound;
}

void TQuilletDialog::createFallbackDialogs() {
    // Widgets need a QApplication; without one Execute simply has no dialog.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    if (!openDialog_) {
        openDialog_ = std::make_unique<QFileDialog>();
        openDialog_->setObjectName(QStringLiteral("FallbackOpenDialog"));
    }
    if (!saveDialog_) {
        saveDialog_ = std::make_unique<QFileDialog>();
        saveDialog_->setObjectName(QStringLiteral("FallbackSaveDialog"));
    }
}

bool TQuilletDialog::ShowSettings() {
    if (edition_ == qdeRavloDemo || entry_.SettingsWindow == nullptr) {
        return false;
    }
    return entry_.SettingsWindow() != 0;
}

void TQuilletDialog::releaseByLibrary(TOpenDialogResults* results) {
    const auto matches = [results](const TOpenDialogResults& held) {
        return (held.FileName != nullptr && held.FileName == results->FileName) ||
               (held.Files != nullptr && held.Files == results->Files);
    };
    const auto held = std::find_if(outstanding_.begin(), outstanding_.end(), matches);
    if (held == outstanding_.end()) {
        return;
    }
    outstanding_.erase(held);
    if (entry_.FreeResults != nullptr) {
        entry_.FreeResults(results);
    }
}

void TQuilletDialog::releaseOutstanding() {
    // Each release may report back (the library closes the dialog that used
    // the buffers), so work from a copy.
    std::vector<TOpenDialogResults> held;
    held.swap(outstanding_);
    for (TOpenDialogResults& results : held) {
        if (entry_.FreeResults != nullptr) {
            entry_.FreeResults(&results);
        }
    }
}
