// SPDX-License-Identifier: MIT

#pragma once

// One open dialog of the library, from creation to close, and what it tells
// its host on the way.
//
// A modal session lives on the caller's stack and writes straight into the
// caller's results record. A non-modal one copies the record at the call
// (the caller's record may be gone once the call returns; only its buffers
// stay the caller's), reports each confirmation through the host callback
// and a posted message, and deletes itself after QDM_FREEMEM.

#include "ResultWriting.h"
#include "dialogrecords/QuilletDialogsTypes.h"
#include "qtplatform/FileDialogSetup.h"

#include <QObject>
#include <vector>

class QEventLoop;
class QWidget;

struct TDialogRequest {
    TFileDialogSetup Setup;
    TGUID DialogGUID{};
    HWND ParentWindow = 0;
    TDialogCallback Callback = nullptr;
    bool NotModal = false;
    bool NoClose = false;
    bool Integrate = false;
    bool StayOnTop = false;
    bool Notify = true; // false on the comdlg32 route, which has no host messages
};

// A request from the library route's params record; the entry point that was
// called decides the kind.
TDialogRequest requestFromParams(const TOpenDialogParams& params, TQLDialogType kind);

class TQuilletFileDialog;

class TDialogSession final : public QObject {
public:
    // results: the caller's record (modal), or nullptr when the outcome is
    // only read back through LastOutcome (the comdlg32 route).
    TDialogSession(TDialogRequest request, TOpenDialogResults* results);
    ~TDialogSession() override;

    // Starts a session that outlives the call; false when no dialog could be
    // shown. The buffers named in results stay the caller's.
    static bool StartNonModal(TDialogRequest request, const TOpenDialogResults& results);

    // Shows the dialog and returns once it has closed; true when the user
    // confirmed at least once.
    bool RunModal();
    const TDialogOutcome& LastOutcome() const { return outcome_; }

    // Makes every open session that names these buffers drop them and close:
    // their owner is about to release them.
    static void ReleaseBuffers(const TOpenDialogResults& results);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Open();
    bool Confirm();
    void Close();
    void Notify(UINT msg, WPARAM callbackParam, WPARAM postedWParam, LPARAM postedLParam);
    void ForgetBuffers();
    void FitIntoHost();
    void Cascade();

    static std::vector<TDialogSession*>& Live();

    TDialogRequest request_;
    TOpenDialogResults ownResults_{};
    TOpenDialogResults* results_;
    TQuilletFileDialog* dialog_ = nullptr;
    QWidget* host_ = nullptr; // cleared when the host goes
    QEventLoop* modalLoop_ = nullptr;
    HWND dialogHandle_ = 0;
    TDialogOutcome outcome_;
    bool confirmed_ = false;
    bool closed_ = false;
};
