// SPDX-License-Identifier: MIT

#include "DialogSession.h"

#include "LibrarySettings.h"
#include "dialogrecords/OptionSetup.h"
#include "qtplatform/WindowMessages.h"
#include "qtplatform/WindowStacking.h"

#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>
#include <algorithm>

// Qt's file dialog with a say over confirmation: the session records the
// outcome first and may keep the dialog open (ofNoClose).
class TQuilletFileDialog final : public QFileDialog {
public:
    TQuilletFileDialog(QWidget* parent, std::function<bool()> onConfirm)
        : QFileDialog(parent), onConfirm_(std::move(onConfirm)) {}

    void done(int result) override {
        // Only an accepted result asks the callback. Cancelling goes straight to Qt, so a dialog
        // kept open after a confirmation can still be closed.
        if (result == QDialog::Accepted && onConfirm_()) {
            return;
        }
        QFileDialog::done(result);
    }

private:
    std::function<bool()> onConfirm_; // true keeps the dialog open
};

namespace {

std::string textOf(const char* text) {
    return text == nullptr ? std::string{} : std::string(text);
}

// A folder dialog's name already is the folder; for the other kinds "/home/u/a.txt" gives
// "/home/u".
std::string folderOf(const std::string& name, TFileDialogKind kind) {
    if (kind == fdkFolder) {
        return name;
    }
    return QFileInfo(QString::fromStdString(name)).absolutePath().toStdString();
}

} // namespace

// The texts are copied into strings, so a non-modal session does not depend on the caller's
// pointers after the call. Of OptionsEx only the low eight bits count.
TDialogRequest requestFromParams(const TOpenDialogParams& params, TQLDialogType kind) {
    const auto options = TOpenOptions::FromBits(params.Options);
    TDialogRequest request;
    request.Setup.Kind = FileDialogKindOf(kind);
    ApplyOpenOptions(request.Setup, options,
                     TOpenOptionsEx::FromBits(static_cast<std::uint8_t>(params.OptionsEx & 0xFF)));
    request.Setup.Title = textOf(params.Title);
    request.Setup.DefaultExt = textOf(params.DefaultExt);
    request.Setup.FileName = textOf(params.FileName);
    request.Setup.InitialDir = textOf(params.InitialDir);
    request.Setup.Filters = ParseBarFilter(textOf(params.Filter));
    request.Setup.FilterIndex = params.FilterIndex;
    request.DialogGUID = params.DialogGUID;
    request.ParentWindow = params.ParentWindow;
    request.Callback = params.Callback;
    request.NotModal = options.Contains(ofNotModal);
    request.NoClose = options.Contains(ofNoClose);
    request.Integrate = options.Contains(ofIntegrate);
    request.StayOnTop = options.Contains(ofStayOnTop);
    return request;
}

// Sessions are appended as they are constructed, so the list runs from oldest to newest; Cascade
// relies on that order.
std::vector<TDialogSession*>& TDialogSession::Live() {
    static std::vector<TDialogSession*> sessions; // GUI thread only
    return sessions;
}

TDialogSession::TDialogSession(TDialogRequest request, TOpenDialogResults* results)
    : request_(std::move(request)), results_(results) {
    Live().push_back(this);
}

TDialogSession::~TDialogSession() {
    // Close may have removed the entry already; erasing it again does nothing.
    std::erase(Live(), this);
    if (host_ != nullptr) {
        host_->removeEventFilter(this);
    }
    if (dialog_ != nullptr) {
        // Disconnect before deleting: otherwise the dialog's destroyed signal would call Close on
        // a session that is itself being torn down.
        dialog_->disconnect(this);
        delete dialog_;
    }
}

bool TDialogSession::StartNonModal(TDialogRequest request, const TOpenDialogResults& results) {
    // A session on the heap with no outside owner: once open, it ends itself through deleteLater
    // in Close. The results pointer is turned to the session's own copy before Open, because
    // reports can start in there.
    auto* session = new TDialogSession(std::move(request), nullptr);
    session->ownResults_ = results;
    session->results_ = &session->ownResults_;
    if (!session->Open()) {
        delete session;
        return false;
    }
    return true;
}

bool TDialogSession::RunModal() {
    if (!Open()) {
        return false;
    }
    // The host callback runs inside Open and may already have led to Close. Entering the loop then
    // would hang, since Close quits only a loop that exists at the time.
    if (!closed_) {
        QEventLoop loop;
        modalLoop_ = &loop;
        loop.exec(QEventLoop::DialogExec);
        modalLoop_ = nullptr;
    }
    // This is not the dialog's last result: with NoClose the user may confirm, then cancel, and
    // the call still counts as confirmed.
    return confirmed_;
}

bool TDialogSession::Open() {
    TLibrarySettings settings;
    TFileDialogSetup setup = request_.Setup;
    // The remembered folder is a fallback: "a.txt" without an InitialDir uses it, while
    // "/tmp/a.txt" brings its own folder. The changes go into a copy, so the request keeps what
    // the host asked for.
    const bool nameHasFolder = setup.FileName.find('/') != std::string::npos;
    if (setup.InitialDir.empty() && !nameHasFolder) {
        setup.InitialDir = settings.LastFolder(request_.DialogGUID);
    }
    setup.Places = settings.Places();

    host_ = FindWindowWidget(request_.ParentWindow);
    if (host_ != nullptr) {
        connect(host_, &QObject::destroyed, this, [this] { host_ = nullptr; });
    }
    // An integrated dialog becomes a child of the host widget itself, any other belongs to the
    // host's top-level window. If no host is found, it has no parent and opens as an ordinary
    // window even when Integrate was asked for.
    QWidget* owner = host_ == nullptr ? nullptr : (request_.Integrate ? host_ : host_->window());
    dialog_ = new TQuilletFileDialog(owner, [this] { return Confirm(); });
    ApplyFileDialogSetup(*dialog_, setup);
    connect(dialog_, &QDialog::finished, this, [this] { Close(); });
    // A host that is destroyed takes its child dialog along without a finished signal. The pointer
    // is cleared first so that Close, which still has to report and end a modal loop, leaves the
    // dialog alone.
    connect(dialog_, &QObject::destroyed, this, [this] {
        dialog_ = nullptr; // mid-destruction: not to be touched again
        Close();
    });

    if (request_.Integrate && host_ != nullptr) {
        // A child widget that fills its container (inside any frame it
        // draws) and follows its size.
        dialog_->setWindowFlags(Qt::Widget);
        dialog_->setSizeGripEnabled(false);
        // Opaque: the container's own caption must not show through it.
        dialog_->setAutoFillBackground(true);
        FitIntoHost();
        host_->installEventFilter(this);
    } else {
        // Flags and modality are set before show(): Qt hides a visible widget when its flags
        // change, and new modality has no effect on a window already showing.
        dialog_->setWindowFlag(Qt::WindowStaysOnTopHint, request_.StayOnTop);
        if (!request_.NotModal) {
            dialog_->setWindowModality(Qt::ApplicationModal);
            KeepAboveStayOnTop(*dialog_);
        } else {
            Cascade();
        }
    }
    dialog_->show();
    // The handle is stored because Close reports it again, possibly when the dialog no longer
    // exists.
    dialogHandle_ = WindowHandleOf(dialog_);
    Notify(QDM_WINDOW_HANDLE, dialogHandle_, dialogHandle_, 0);
    return true;
}

// Runs from the dialog's done() before Qt closes anything, and may run several times under
// NoClose. Each run replaces the previous names. The record is filled before QDM_RESULTS goes out,
// so a callback that reads it finds this confirmation.
bool TDialogSession::Confirm() {
    if (dialog_ == nullptr) {
        return false;
    }
    outcome_.Names.clear();
    for (const QString& name : ChosenFiles(*dialog_)) {
        outcome_.Names.push_back(name.toStdString());
    }
    outcome_.FilterIndex = SelectedFilterIndex(*dialog_);
    confirmed_ = true;
    if (!outcome_.Names.empty()) {
        TLibrarySettings().SetLastFolder(request_.DialogGUID,
                                         folderOf(outcome_.Names.front(), request_.Setup.Kind));
    }
    if (results_ != nullptr) {
        writeOutcome(*results_, outcome_);
    }
    // The callback receives the record's address; the posted message carries plain numbers, the
    // file count and filter index, which do not depend on the record when it is handled later.
    Notify(QDM_RESULTS, reinterpret_cast<WPARAM>(results_),
           static_cast<WPARAM>(results_ == nullptr ? 0 : results_->FileCount),
           results_ == nullptr ? 0 : results_->FilterIndex);
    return request_.NoClose;
}

void TDialogSession::Close() {
    // Both finished and destroyed lead here, so only the first call may report. The flag is set
    // before notifying: if the callback frees the buffers, ForgetBuffers sees it and does not
    // reject the dialog again.
    if (closed_) {
        return;
    }
    closed_ = true;
    Notify(QDM_CLOSING, dialogHandle_, dialogHandle_, 0);
    // Off the list before QDM_FREEMEM, so a host that frees its buffers in that callback does not
    // reach this session through ReleaseBuffers.
    std::erase(Live(), this);
    if (request_.NotModal) {
        // After this the buffers are the host's alone.
        Notify(QDM_FREEMEM, reinterpret_cast<WPARAM>(results_), 0, 0);
        results_ = nullptr;
        if (dialog_ != nullptr) {
            dialog_->deleteLater();
        }
        // Deletion is deferred because Close runs inside a signal of the dialog, with both objects
        // still on the call stack.
        deleteLater();
    } else if (modalLoop_ != nullptr) {
        modalLoop_->quit();
    }
}

// The callback runs at once, inside this call, and may re-enter the session; the posted message
// follows it. Callers must therefore have their state settled before notifying.
void TDialogSession::Notify(UINT msg, WPARAM callbackParam, WPARAM postedWParam,
                            LPARAM postedLParam) {
    if (!request_.Notify) {
        return;
    }
    if (request_.Callback != nullptr) {
        request_.Callback(request_.ParentWindow, msg, callbackParam, 0);
    }
    PostWindowMessage(request_.ParentWindow, msg, postedWParam, postedLParam);
}

void TDialogSession::ForgetBuffers() {
    // Go on with a private record that names no buffers, so later reports
    // still hand the host a valid record.
    if (results_ != nullptr && results_ != &ownResults_) {
        ownResults_ = *results_;
    }
    ownResults_.FileName = nullptr;
    ownResults_.FileNameSize = 0;
    ownResults_.Files = nullptr;
    ownResults_.FilesSize = 0;
    results_ = &ownResults_;
    // Rejecting goes through done() without Confirm and ends in Close, which sends the closing
    // reports with the private record.
    if (dialog_ != nullptr && !closed_) {
        dialog_->reject();
    }
}

void TDialogSession::ReleaseBuffers(const TOpenDialogResults& results) {
    // Works on a copy of the list, as ForgetBuffers can close a session and Close erases it from
    // the live one, which would break the iteration.
    const std::vector<TDialogSession*> sessions = Live();
    for (TDialogSession* session : sessions) {
        const TOpenDialogResults* own = session->results_;
        if (own == nullptr) {
            continue;
        }
        // One shared buffer is enough for a match. Null pointers are ruled out first, or two
        // records without buffers would count as sharing them.
        const bool sameName = results.FileName != nullptr && own->FileName == results.FileName;
        const bool sameList = results.Files != nullptr && own->Files == results.Files;
        if (sameName || sameList) {
            session->ForgetBuffers();
        }
    }
}

bool TDialogSession::eventFilter(QObject* watched, QEvent* event) {
    if (host_ != nullptr && watched == host_ && event->type() == QEvent::Resize &&
        dialog_ != nullptr) {
        FitIntoHost();
    }
    // The resize is only observed and passed on, so the host still handles it.
    return QObject::eventFilter(watched, event);
}

void TDialogSession::FitIntoHost() {
    // A container smaller than the dialog can be clips it: squeezed below
    // its smallest size the file list would collapse to nothing.
    const QRect inside = host_->contentsRect();
    dialog_->setGeometry(
        QRect(inside.topLeft(), inside.size().expandedTo(dialog_->minimumSizeHint())));
}

void TDialogSession::Cascade() {
    // Each further non-modal window opens a title bar's height lower and to
    // the right of the newest one open, so none hides another whole; where
    // that would leave the screen, the steps start again at its top left.
    constexpr int Step = 24;
    const QWidget* newest = nullptr;
    // No early exit: the last match in the list is the newest window. Modal, integrated and hidden
    // dialogs are passed over, as they have no place in the cascade.
    for (const TDialogSession* session : Live()) {
        if (session != this && session->request_.NotModal && !session->request_.Integrate &&
            session->dialog_ != nullptr && session->dialog_->isWindow() &&
            session->dialog_->isVisible()) {
            newest = session->dialog_;
        }
    }
    if (newest == nullptr) {
        return; // the first goes where the platform puts it
    }
    // The dialog has not been shown yet, so it is sized now and its frame is borrowed from the
    // newest window: a frame geometry of 802x630 around 800x600 adds 2x30.
    dialog_->adjustSize();
    const QSize frame = newest->frameGeometry().size() - newest->size();
    const QSize outer = dialog_->size() + frame;
    const QRect area =
        newest->screen() != nullptr ? newest->screen()->availableGeometry() : QRect();
    // With the newest window at (100, 100), this one goes to (124, 124).
    QPoint place = newest->frameGeometry().topLeft() + QPoint(Step, Step);
    const auto fits = [&](QPoint corner) {
        // Without a known screen area every place passes. The fallback corner is not tested, so a
        // dialog larger than the screen also starts there.
        return area.isEmpty() || area.contains(QRect(corner, outer));
    };
    if (!fits(place)) {
        place = area.topLeft();
    }
    dialog_->move(place);
}
