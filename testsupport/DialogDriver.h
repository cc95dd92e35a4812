// SPDX-License-Identifier: MIT

#pragma once

// Drives the dialogs that a blocking call opens: a timer polls the event loop
// that the call runs, finds the first visible file dialog (or a dialog of a
// given object name) and acts on it, once.

#include <QDialog>
#include <QFileDialog>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class TDialogDriver final : public QObject {
public:
    using TAction = std::function<void(QDialog&)>;

    explicit TDialogDriver(TAction action, QString objectName = {});
    ~TDialogDriver() override;

    bool Acted() const { return acted_; }

    static QFileDialog* VisibleFileDialog();
    // Any visible dialog, a window or inside another widget. "Nothing was
    // shown" after a blocking call is this being null while the driver has
    // not acted: a modal dialog would have held the call until the driver
    // answered it, a non-modal one would still be visible.
    static QDialog* VisibleDialog();
    // Confirms the dialog with these names (whole paths, one folder).
    static void AcceptNames(QFileDialog& dialog, const QStringList& paths);

private:
    void Poll();

    TAction action_;
    QString objectName_;
    QTimer timer_;
    bool acted_ = false;
};

// Shorthands for the common drives.
TDialogDriver* AcceptNext(QObject* owner, const QStringList& paths);
TDialogDriver* RejectNext(QObject* owner);
