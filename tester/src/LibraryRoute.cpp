// The library route: each click loads the library, fills its own zeroed
// records, hands the library buffers from the tester's allocator and reads
// the outcome from them.

#include "FormInputs.h"
#include "FormQDD.h"
#include "LibraryAccess.h"
#include "Panel.h"
#include "TesterBuffers.h"
#include "dialogrecords/GuidText.h"
#include "dialogs/ResultText.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstring>

namespace {

struct TLibraryCall {
    const char* Entry;
    const char* Guid;
    std::int32_t AllowTIFFLZW;
};

TLibraryCall CallOf(TQLDialogType kind) {
    switch (kind) {
    case qldtOpenDialog:
        return {"QuilletDialogs_OpenDialog", "{54F52A9C-F2ED-4BF7-B90E-0831BABA3093}", -1};
    case qldtSaveDialog:
        return {"QuilletDialogs_SaveDialog", "{54F52A9D-F2ED-4BF7-B90E-0831BABA3093}", -1};
    case qldtFolderDialog:
        break;
    }
    return {"QuilletDialogs_FolderDialog", "{54F52A9D-F2ED-4BF7-B90E-0831BABA3093}", 0};
}

} // namespace

void TFormQDD::Button1Click() {
    RunLibraryDialog(qldtOpenDialog);
}

void TFormQDD::Button7Click() {
    RunLibraryDialog(qldtSaveDialog);
}

void TFormQDD::Button8Click() {
    RunLibraryDialog(qldtFolderDialog);
}

void TFormQDD::RunLibraryDialog(TQLDialogType kind) {
    const bool open = kind == qldtOpenDialog;
    const bool folder = kind == qldtFolderDialog;
    const QString fileName = Edit1->text();
    int maxFiles = 1;
    int filterIndex = 0;
    if (open) {
        maxFiles = StrToInt(Edit2->text());
    }
    if (!folder) {
        filterIndex = StrToInt(Edit4->text());
    }
    if (const QString refusal = MaxFilesRefusal(maxFiles); !refusal.isEmpty()) {
        AddMemoLine(refusal);
        return;
    }
    const TLibraryCall call = CallOf(kind);
    TLoadedEntry loaded = LoadEntryPoint(call.Entry);
    if (loaded.Entry == nullptr) {
        AddMemoLine(loaded.Failure);
        return;
    }

    const QByteArray fileNameText = fileName.toUtf8();
    const QByteArray filterText = Edit3->text().toUtf8();
    const QByteArray initialDirText = folderPartOf(fileName).toUtf8();
    TOpenDialogParams params{};
    TOpenDialogResults results{};
    if (folder) {
        params.InitialDir = initialDirText.constData();
    } else {
        params.FileName = fileNameText.constData();
        params.Filter = filterText.constData();
        params.FilterIndex = filterIndex;
    }
    TOpenOptions options;
    if (open && CheckBox1->isChecked()) {
        options.Include(ofAllowMultiSelect);
    }
    const bool notModal = CheckBoxOfNotModal->isChecked();
    if (notModal) {
        options.Include(ofNotModal);
    }
    if (CheckBoxOfNoClose->isChecked()) {
        options.Include(ofNoClose);
    }
    if (CheckBoxOfStayOnTop->isChecked()) {
        options.Include(ofStayOnTop);
    }
    if (notModal || CheckBoxOfNoClose->isChecked()) {
        params.ParentWindow = WindowHandleOf(this);
        params.Callback = DialogCallback;
    }
    // Read last: an integrated dialog's window is the panel, whatever the
    // boxes above chose.
    if (CheckBoxOfIntegrate->isChecked()) {
        options.Include(ofIntegrate);
        params.ParentWindow = WindowHandleOf(PanelParent);
    }
    params.Options = options.ToBits();
    params.DialogGUID = StringToGuid(call.Guid);
    params.AllowTIFFLZW = call.AllowTIFFLZW;

    const auto listSize = static_cast<std::size_t>(open ? maxFiles : 1) * kNameRoom;
    TTesterBuffer<char> nameBuffer(kNameRoom);
    TTesterBuffer<char> listBuffer(listSize);
    if (nameBuffer.Data() == nullptr || listBuffer.Data() == nullptr) {
        AddMemoLine(
            QStringLiteral("No memory for %1 bytes of names; nothing was called.").arg(listSize));
        return;
    }
    results.FileName = nameBuffer.Data();
    results.FileNameSize = static_cast<std::int64_t>(nameBuffer.Bytes());
    results.Files = listBuffer.Data();
    results.FilesSize = static_cast<std::int64_t>(listBuffer.Bytes());

    const std::int32_t answer = loaded.As<TQuilletDialogs_OpenDialog>()(params, &results);

    if (results.Success != 0) {
        Edit1->setText(textInBuffer(results.FileName, results.FileNameSize));
        Memo1->clear();
        const QStringList names = namesInBuffer(results.Files, results.FilesSize);
        if (open) {
            for (const QString& name : names) {
                AddMemoLine(name);
            }
        } else if (!names.isEmpty()) {
            AddMemoLine(names.front());
        }
        if (!folder) {
            Edit4->setText(QString::number(results.FilterIndex));
        }
    }
    if (notModal) {
        // The library keeps naming both buffers until its QDM_FREEMEM, when
        // DialogCallback releases them; a refused request opened no dialog
        // and will send none, so its buffers end here.
        if (answer != 0) {
            nameBuffer.Detach();
            listBuffer.Detach();
        }
        keptLibraries_.push_back(std::move(loaded.Library));
    }
}

void TFormQDD::Button12Click() {
    Memo1->clear();
    const TLoadedEntry loaded = LoadEntryPoint("QuilletDialogs_SettingsWindow");
    const bool ok = loaded.Entry != nullptr && loaded.As<TQuilletDialogs_SettingsWindow>()() != 0;
    AddMemoLine(ok ? QStringLiteral("QuilletDialogs_SettingsWindow(): OK.")
                   : QStringLiteral("QuilletDialogs_SettingsWindow(): ERROR."));
}
