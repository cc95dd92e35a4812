// SPDX-License-Identifier: MIT

#include "CallbackSlots.h"
#include "dialogrecords/OptionSetup.h"
#include "dialogs/QuilletDialog.h"
#include "dialogs/ResultText.h"
#include "qtplatform/WindowStacking.h"

#include <QFileDialog>
#include <cstring>

namespace {

// The names go through the list's text form: joined by CR LF, then split at
// every CR LF, CR or LF, so a name holding a line break becomes two entries.
QStringList throughTextForm(const QStringList& names) {
    if (names.isEmpty()) {
        return {};
    }
    QString text = names.join(QStringLiteral("\r\n"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text.split(u'\n');
}

} // namespace

void TQuilletDialog::setFileNameFromResult(const QString& name) {
    fileName_ = name;
    fileNameText_ = fileName_.toUtf8();
    params_.FileName = fileNameText_.constData();
    path_ = folderPartOf(fileName_);
}

void TQuilletDialog::fillParams() {
    params_.Options = options_.ToBits();
    params_.OptionsEx = optionsEx_.ToBits();
    defaultExtText_ = defaultExt_.toUtf8();
    fileNameText_ = fileName_.toUtf8();
    filterText_ = filter_.toUtf8();
    initialDirText_ = initialDir_.toUtf8();
    titleText_ = dialogTitle_.toUtf8();
    params_.DefaultExt = defaultExtText_.constData();
    params_.FileName = fileNameText_.constData();
    params_.Filter = filterText_.constData();
    params_.InitialDir = initialDirText_.constData();
    params_.Title = titleText_.constData();
    params_.DialogType = static_cast<std::uint32_t>(dialogType_);
    params_.Callback = hostCallback_;
}

bool TQuilletDialog::Execute() {
    const bool tester = edition_ == qdeTester;
    // A confirmed earlier call leaves Success set; a call that fails before
    // the library writes it must not read as confirmed.
    results_.Success = 0;
    if (tester) {
        files_.clear();
        results_.FilterIndex = -1;
    }
    if (library_ == nullptr && !BindLibrary()) {
        return tester ? ExecuteFallback() : false;
    }
    if (!entry_.InitResults(&results_, static_cast<std::int64_t>(maxFiles_))) {
        return false;
    }
    fillParams();
    const bool notModal = options_.Contains(ofNotModal);
    TDialogCallback forwarder = nullptr;
    if (notModal) {
        // The buffers came from the library's Init call, so the component
        // gives them back with its Free call on QDM_FREEMEM, however many
        // dialogs are open; the host's callback then finds none named.
        forwarder = ravlo::detail::bindCallbackSlot(
            this, hostCallback_, results_,
            [this](TOpenDialogResults* given) { releaseByLibrary(given); });
        outstanding_.push_back(results_);
        params_.Callback = forwarder;
    }

    TQuilletDialogs_OpenDialog call = nullptr;
    switch (dialogType_) {
    case qldtOpenDialog:
        call = entry_.OpenDialog;
        break;
    case qldtSaveDialog:
        call = entry_.SaveDialog;
        break;
    case qldtFolderDialog:
        call = entry_.FolderDialog;
        break;
    }
    const bool answer = call != nullptr && call(params_, &results_) != 0;
    params_.Callback = hostCallback_;

    if (notModal) {
        if (!answer) {
            // No dialog is open, so no QDM_FREEMEM will come for these.
            ravlo::detail::unbindCallbackSlot(forwarder, results_);
            releaseByLibrary(&results_);
        }
        if (!tester && results_.Success != 0) {
            ParseResults(results_);
        }
        return answer;
    }
    const bool parsed = ParseResults(results_);
    entry_.FreeResults(&results_);
    return tester ? parsed : answer;
}

bool TQuilletDialog::ParseResults(TOpenDialogResults& results) {
    if (results.Success == 0) {
        return false;
    }
    setFileNameFromResult(textInBuffer(results.FileName, results.FileNameSize));
    files_ = throughTextForm(namesInBuffer(results.Files, results.FilesSize));
    // A result may hold more names than asked for; the first MaxFiles stay.
    if (static_cast<uint>(files_.size()) > maxFiles_) {
        files_ = files_.mid(0, static_cast<qsizetype>(maxFiles_));
    }
    if (edition_ == qdeTester) {
        results.FileCount = static_cast<std::int32_t>(files_.size());
    }
    return true;
}

bool TQuilletDialog::ExecuteFallback() {
    try {
        QFileDialog* dialog = dialogType_ == qldtOpenDialog   ? openDialog_.get()
                              : dialogType_ == qldtSaveDialog ? saveDialog_.get()
                                                              : nullptr;
        if (dialog == nullptr) {
            return false;
        }
        TFileDialogSetup setup;
        setup.Kind = FileDialogKindOf(dialogType_);
        ApplyOpenOptions(setup, options_, optionsEx_);
        setup.DefaultExt = defaultExt_.toStdString();
        setup.FileName = fileName_.toStdString();
        setup.Filters = ParseBarFilter(filter_.toStdString());
        setup.InitialDir = initialDir_.toStdString();
        setup.Title = dialogTitle_.toStdString();
        // Qt, like the platform, counts its filters itself; ours stay zero-based.
        setup.FilterIndex = params_.FilterIndex;
        ApplyFileDialogSetup(*dialog, setup);

        // Kept from an earlier call otherwise: the dialog is reused.
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, StayOnTopWindowShown(dialog));
        const bool confirmed = dialog->exec() == QDialog::Accepted;
        if (confirmed) {
            const QStringList chosen = ChosenFiles(*dialog);
            setFileNameFromResult(chosen.isEmpty() ? QString{} : chosen.front());
            files_ = chosen;
            const int chosenFilter = SelectedFilterIndex(*dialog);
            params_.FilterIndex = chosenFilter;
            results_.FilterIndex = chosenFilter;
            results_.FileCount = static_cast<std::int32_t>(files_.size());
        }
        return confirmed;
    } catch (...) {
        return false;
    }
}
