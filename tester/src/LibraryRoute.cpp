// SPDX-License-Identifier: MIT
//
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
#include <QPointer>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

namespace {

struct TLibraryCall {
    const char* Entry;
    const char* Guid;
    std::int32_t AllowTIFFLZW;
};

TLibraryCall callOf(TQLDialogType kind) {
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

// What the boxes ask of one call, read once, before anything is loaded. A
// number box that holds no number raises EConvertError here.
struct TLibraryRequest {
    TQLDialogType Kind = qldtOpenDialog;
    QString FileName;
    QString Filter;
    int MaxFiles = 1;
    int FilterIndex = 0;
    bool MultiSelect = false;
    bool NotModal = false;
    bool NoClose = false;
    bool StayOnTop = false;
    bool Integrate = false;

    bool open() const { return Kind == qldtOpenDialog; }
    bool folder() const { return Kind == qldtFolderDialog; }
};

TLibraryRequest readRequest(const TFormQDD& form, TQLDialogType kind) {
    TLibraryRequest request;
    request.Kind = kind;
    request.FileName = form.Edit1->text();
    if (request.open()) {
        request.MaxFiles = StrToInt(form.Edit2->text());
    }
    if (!request.folder()) {
        request.FilterIndex = StrToInt(form.Edit4->text());
    }
    request.Filter = form.Edit3->text();
    request.MultiSelect = request.open() && form.CheckBox1->isChecked();
    request.NotModal = form.CheckBoxOfNotModal->isChecked();
    request.NoClose = form.CheckBoxOfNoClose->isChecked();
    request.StayOnTop = form.CheckBoxOfStayOnTop->isChecked();
    request.Integrate = form.CheckBoxOfIntegrate->isChecked();
    return request;
}

// The texts the params record points into: they live until the call ends.
struct TRequestTexts {
    explicit TRequestTexts(const TLibraryRequest& request)
        : FileName(request.FileName.toUtf8()), Filter(request.Filter.toUtf8()),
          InitialDir(folderPartOf(request.FileName).toUtf8()) {}

    QByteArray FileName;
    QByteArray Filter;
    QByteArray InitialDir;
};

// The zeroed params record filled as the request and the entry point ask.
// A non-modal or no-close dialog reports to the form through the callback.
// Window handles are asked for only where they are needed: asking gives a
// widget a native window of its own.
TOpenDialogParams paramsFor(const TLibraryRequest& request, const TRequestTexts& texts,
                            const TLibraryCall& call, TFormQDD& form) {
    TOpenDialogParams params{};
    if (request.folder()) {
        params.InitialDir = texts.InitialDir.constData();
    } else {
        params.FileName = texts.FileName.constData();
        params.Filter = texts.Filter.constData();
        params.FilterIndex = request.FilterIndex;
    }
    TOpenOptions options;
    if (request.MultiSelect) {
        options.Include(ofAllowMultiSelect);
    }
    if (request.NotModal) {
        options.Include(ofNotModal);
    }
    if (request.NoClose) {
        options.Include(ofNoClose);
    }
    if (request.StayOnTop) {
        options.Include(ofStayOnTop);
    }
    if (request.NotModal || request.NoClose) {
        params.ParentWindow = WindowHandleOf(&form);
        params.Callback = DialogCallback;
    }
    // Last: an integrated dialog's window is the panel, whatever the boxes
    // above chose.
    if (request.Integrate) {
        options.Include(ofIntegrate);
        params.ParentWindow = WindowHandleOf(form.PanelParent);
    }
    params.Options = options.ToBits();
    params.DialogGUID = StringToGuid(call.Guid);
    params.AllowTIFFLZW = call.AllowTIFFLZW;
    return params;
}

// The two result buffers, from the tester's allocator: room for one name,
// and for MaxFiles names in the list of an open dialog (one otherwise).
struct TResultBuffers {
    explicit TResultBuffers(const TLibraryRequest& request)
        : ListSize(static_cast<std::size_t>(request.open() ? request.MaxFiles : 1) * kNameRoom),
          Name(kNameRoom), List(ListSize) {}

    bool made() const { return Name.Data() != nullptr && List.Data() != nullptr; }

    void lendTo(TOpenDialogResults& results) const {
        results.FileName = Name.Data();
        results.FileNameSize = static_cast<std::int64_t>(Name.Bytes());
        results.Files = List.Data();
        results.FilesSize = static_cast<std::int64_t>(List.Bytes());
    }

    // The library keeps naming both buffers until its QDM_FREEMEM, when
    // DialogCallback releases them.
    void handToTheLibrary() {
        Name.Detach();
        List.Detach();
    }

    std::size_t ListSize;
    TTesterBuffer<char> Name;
    TTesterBuffer<char> List;
};

// Disables the controls that start calls, and puts back what it changed. A
// modal dialog inside the panel is not a window of its own, so it blocks
// nothing; this keeps the form from starting a second one inside the first
// one's event loop, as a modal window would.
class TFormLock {
public:
    TFormLock(bool& flag, std::initializer_list<QWidget*> controls) : flag_(flag) {
        flag_ = true;
        for (QWidget* control : controls) {
            if (control->isEnabled()) {
                control->setEnabled(false);
                disabled_.push_back(control);
            }
        }
    }
    ~TFormLock() {
        for (const QPointer<QWidget>& control : disabled_) {
            if (control != nullptr) {
                control->setEnabled(true);
            }
        }
        flag_ = false;
    }
    TFormLock(const TFormLock&) = delete;
    TFormLock& operator=(const TFormLock&) = delete;

private:
    bool& flag_;
    std::vector<QPointer<QWidget>> disabled_;
};

} // namespace

void TFormQDD::Button1Click() {
    runLibraryDialog(qldtOpenDialog);
}

void TFormQDD::Button7Click() {
    runLibraryDialog(qldtSaveDialog);
}

void TFormQDD::Button8Click() {
    runLibraryDialog(qldtFolderDialog);
}

void TFormQDD::runLibraryDialog(TQLDialogType kind) {
    if (panelDialogOpen_) {
        addMemoLine(QStringLiteral(
            "A dialog is open in the parent panel; close it before starting another."));
        return;
    }
    const TLibraryRequest request = readRequest(*this, kind);
    if (const QString refusal = maxFilesRefusal(request.MaxFiles); !refusal.isEmpty()) {
        addMemoLine(refusal);
        return;
    }
    const TLibraryCall call = callOf(kind);
    TLoadedEntry loaded = loadEntryPoint(call.Entry);
    if (loaded.Entry == nullptr) {
        addMemoLine(loaded.Failure);
        return;
    }
    const TRequestTexts texts(request);
    const TOpenDialogParams params = paramsFor(request, texts, call, *this);
    TResultBuffers buffers(request);
    if (!buffers.made()) {
        addMemoLine(QStringLiteral("No memory for %1 bytes of names; nothing was called.")
                        .arg(buffers.ListSize));
        return;
    }
    TOpenDialogResults results{};
    buffers.lendTo(results);

    std::optional<TFormLock> lock;
    if (request.Integrate && !request.NotModal) {
        lock.emplace(panelDialogOpen_, std::initializer_list<QWidget*>{Panel1, Edit1});
    }
    const std::int32_t answer = loaded.As<TQuilletDialogs_OpenDialog>()(params, &results);
    lock.reset();

    if (results.Success != 0) {
        showLibraryOutcome(kind, results);
    }
    if (request.NotModal) {
        // A refused request opened no dialog and will send no QDM_FREEMEM,
        // so its buffers end here.
        if (answer != 0) {
            buffers.handToTheLibrary();
        }
        keptLibraries_.push_back(std::move(loaded.Library));
    }
}

void TFormQDD::showLibraryOutcome(TQLDialogType kind, const TOpenDialogResults& results) {
    Edit1->setText(textInBuffer(results.FileName, results.FileNameSize));
    Memo1->clear();
    const QStringList names = namesInBuffer(results.Files, results.FilesSize);
    if (kind == qldtOpenDialog) {
        for (const QString& name : names) {
            addMemoLine(name);
        }
    } else if (!names.isEmpty()) {
        addMemoLine(names.front());
    }
    if (kind != qldtFolderDialog) {
        Edit4->setText(QString::number(results.FilterIndex));
    }
}

void TFormQDD::Button12Click() {
    Memo1->clear();
    const TLoadedEntry loaded = loadEntryPoint("QuilletDialogs_SettingsWindow");
    const bool ok = loaded.Entry != nullptr && loaded.As<TQuilletDialogs_SettingsWindow>()() != 0;
    addMemoLine(ok ? QStringLiteral("QuilletDialogs_SettingsWindow(): OK.")
                   : QStringLiteral("QuilletDialogs_SettingsWindow(): ERROR."));
}
