// SPDX-License-Identifier: MIT

#pragma once

// TQuilletDialog: the non-visual dialog component. A form holds it as it
// would hold the platform's open dialog; Execute shows an open, save or folder
// dialog of the dialog library, or Qt's own open and save dialogs when the
// library cannot be used.
//
// One class serves both programs. The edition chosen at construction decides
// the points where RavloDemo's component behaves differently: no fallback
// dialogs, Files and FilterIndex kept at the start of Execute, the entry
// point's answer as the result, parsing whenever the library reports success,
// no FileCount, no settings window, and no ofIntegrate or ofStayOnTop.
//
// Non-modal calls: the library reports through the host's Callback. The
// component puts a forwarder of its own in front of it, so that it learns of
// QDM_FREEMEM and releases the call's buffers with the library's own free
// call; the host's callback then sees a record whose buffers are already
// released (nil). Buffers the library has not given back by the component's
// destruction are released then, which closes their dialogs.

#include "dialogrecords/QuilletDialogsTypes.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QFileDialog;
class TQuilletDialogsLibrary;

enum class TQuilletDialogEdition { qdeTester, qdeRavloDemo };
using enum TQuilletDialogEdition;

// Events, kept for form compatibility; the component calls none of them.
using TNotifyEvent = std::function<void(QObject* Sender)>;
using TCloseQueryEvent = std::function<void(QObject* Sender, bool& CanClose)>;
using TIncludeItemEvent = std::function<void(QObject* Sender, const QString& Item, bool& Include)>;
using TResultsEvent = std::function<void(QObject* Sender, QString& FileName, QStringList& Files)>;

class TQuilletDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(TQLDialogType DialogType READ DialogType WRITE SetDialogType)
    Q_PROPERTY(QString DefaultExt READ DefaultExt WRITE SetDefaultExt)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(int FilterIndex READ FilterIndex WRITE SetFilterIndex)
    Q_PROPERTY(QString InitialDir READ InitialDir WRITE SetInitialDir)
    Q_PROPERTY(QString Path READ Path)
    Q_PROPERTY(TOpenOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(TOpenOptionsEx OptionsEx READ OptionsEx WRITE SetOptionsEx)
    Q_PROPERTY(QString DialogTitle READ DialogTitle WRITE SetDialogTitle)
    // RavloDemo's name for the title; both name the one value.
    Q_PROPERTY(QString Title READ DialogTitle WRITE SetDialogTitle)
    Q_PROPERTY(bool AllowTIFFLZW READ AllowTIFFLZW WRITE SetAllowTIFFLZW)
    Q_PROPERTY(uint MaxFiles READ MaxFiles WRITE SetMaxFiles)
    Q_PROPERTY(QString DialogGUID READ DialogGUID WRITE SetDialogGUID)

public:
    explicit TQuilletDialog(QObject* owner = nullptr, TQuilletDialogEdition edition = qdeTester);
    ~TQuilletDialog() override;

    TQuilletDialogEdition Edition() const { return edition_; }

    TQLDialogType DialogType() const { return dialogType_; }
    void SetDialogType(TQLDialogType value) { dialogType_ = value; }
    QString DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const QString& value) { defaultExt_ = value; }
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& value) { fileName_ = value; }
    QString Filter() const { return filter_; }
    void SetFilter(const QString& value) { filter_ = value; }
    // Reads the results record; writes both records.
    int FilterIndex() const { return results_.FilterIndex; }
    void SetFilterIndex(int value);
    QString InitialDir() const { return initialDir_; }
    void SetInitialDir(const QString& value) { initialDir_ = value; }
    QString Path() const { return path_; }
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions value);
    TOpenOptionsEx OptionsEx() const { return optionsEx_; }
    void SetOptionsEx(TOpenOptionsEx value) { optionsEx_ = value; }
    QString DialogTitle() const { return dialogTitle_; }
    void SetDialogTitle(const QString& value) { dialogTitle_ = value; }
    bool AllowTIFFLZW() const { return params_.AllowTIFFLZW != 0; }
    void SetAllowTIFFLZW(bool value) { params_.AllowTIFFLZW = value ? -1 : 0; }
    // The most names one result may hold: 1 to QuilletDialogsMaxFiles
    // (32768), the most the library makes room for. A larger value raises
    // std::out_of_range, saying so, and MaxFiles keeps its value; 0 is kept,
    // and Execute then returns false without showing a dialog.
    uint MaxFiles() const { return maxFiles_; }
    void SetMaxFiles(uint value);
    // The brace form in upper-case hexadecimal; a text that is not one
    // raises EConvertError and leaves the GUID as it was.
    QString DialogGUID() const;
    void SetDialogGUID(const QString& value);

    const QStringList& Files() const { return files_; }
    HWND ParentWindow() const { return params_.ParentWindow; }
    void SetParentWindow(HWND value) { params_.ParentWindow = value; }
    TDialogCallback Callback() const { return hostCallback_; }
    void SetCallback(TDialogCallback value) { hostCallback_ = value; }

    bool Execute();
    bool ShowSettings();
    bool BindLibrary();
    bool ParseResults(TOpenDialogResults& results);

    // Returns true while the library and all eight entry points are held.
    bool LibraryBound() const { return library_ != nullptr; }
    // The records as the next or last call sees them.
    const TOpenDialogParams& Params() const { return params_; }
    const TOpenDialogResults& Results() const { return results_; }

    TCloseQueryEvent OnCanClose;
    TNotifyEvent OnFolderChange;
    TNotifyEvent OnSelectionChange;
    TNotifyEvent OnTypeChange;
    TIncludeItemEvent OnIncludeItem;
    TResultsEvent OnResults; // not part of RavloDemo's edition

private:
    struct TEntryPoints {
        TQuilletDialogs_OpenDialog OpenDialog = nullptr;
        TQuilletDialogs_OpenDialog SaveDialog = nullptr;
        TQuilletDialogs_OpenDialog FolderDialog = nullptr;
        TQuilletDialogs_SettingsWindow SettingsWindow = nullptr;
        TQuilletDialogs_InitTOpenDialogParams InitParams = nullptr;
        TQuilletDialogs_FreeTOpenDialogParams FreeParams = nullptr;
        TQuilletDialogs_InitTOpenDialogResults InitResults = nullptr;
        TQuilletDialogs_FreeTOpenDialogResults FreeResults = nullptr;
    };

    bool ExecuteFallback();
    void fillParams();
    void setFileNameFromResult(const QString& name);
    void createFallbackDialogs();
    void releaseByLibrary(TOpenDialogResults* results);
    void releaseOutstanding();

    const TQuilletDialogEdition edition_;
    std::unique_ptr<TQuilletDialogsLibrary> library_;
    TEntryPoints entry_;
    std::unique_ptr<QFileDialog> openDialog_;
    std::unique_ptr<QFileDialog> saveDialog_;

    TOpenDialogParams params_{};
    TOpenDialogResults results_{};
    // Buffers of non-modal calls that the library has not given back yet.
    std::vector<TOpenDialogResults> outstanding_;
    TDialogCallback hostCallback_ = nullptr;

    TQLDialogType dialogType_ = qldtOpenDialog;
    QString defaultExt_;
    QString fileName_;
    QString filter_;
    QString initialDir_;
    QString path_;
    QString dialogTitle_;
    TOpenOptions options_;
    TOpenOptionsEx optionsEx_;
    uint maxFiles_ = 100;
    QStringList files_;
    // UTF-8 copies that the params record's texts point at.
    QByteArray defaultExtText_, fileNameText_, filterText_, initialDirText_, titleText_;
};
