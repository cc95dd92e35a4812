// SPDX-License-Identifier: MIT

#pragma once

// QuilletTester's one window. It drives the dialog library three ways: through
// the TQuilletDialog component, through the library's own entry points, and
// through its comdlg32-compatible entry points. The inputs sit at the top;
// each button shows its outcome in the memo and the file-name box.
//
// Controls keep their form names as object names, so tests and style sheets
// find them the same way.

#include "dialogs/QuilletDialog.h"
#include "qtplatform/WindowMessages.h"

#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TPanel;
class TQuilletDialogsLibrary;

class TFormQDD : public QWidget {
public:
    explicit TFormQDD(QWidget* parent = nullptr);
    ~TFormQDD() override;

    TPanel* Panel1;
    QGroupBox* GroupBox2;
    QGroupBox* GroupBox5;
    QGroupBox* GroupBox4;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* Button7;
    QPushButton* Button8;
    QPushButton* Button9;
    QPushButton* Button10;
    QPushButton* Button11;
    QPushButton* Button12;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBoxOfNotModal;
    QCheckBox* CheckBoxOfNoClose;
    QCheckBox* CheckBoxOfStayOnTop;
    QCheckBox* CheckBoxOfIntegrate;
    QPlainTextEdit* Memo1;
    TPanel* PanelParent;
    TQuilletDialog* QuilletDialog1;
    TQuilletDialog* QuilletDialog2;
    TQuilletDialog* QuilletDialog3;

    // Component route.
    void Button3Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    // Library route.
    void Button1Click();
    void Button7Click();
    void Button8Click();
    void Button12Click();
    // comdlg32 route.
    void Button2Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();

    void SetButtons();
    void CheckBoxOfNotModalClick();

    // The form's window procedure: true for the messages it handled.
    bool WndProc(const TWindowMessage& message);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TAnchoredControl;

    void createControls();
    void giveKeyboardAccess();
    void connectHandlers();
    void layOutAnchored();
    void setMinimumToFitInputs();
    void addMemoLine(const QString& line);

    void runLibraryDialog(TQLDialogType kind);
    // The file name, the names and the filter index a library call returned.
    void showLibraryOutcome(TQLDialogType kind, const TOpenDialogResults& results);
    void runComdlg32(bool wide, bool save);

    std::vector<TAnchoredControl> anchored_;
    // True while a modal library dialog lives in PanelParent. Nothing
    // blocks the form for such a dialog, so the form does it itself.
    bool panelDialogOpen_ = false;
    // Libraries a non-modal request left loaded: their dialogs may still be
    // open, so they stay for the rest of the run.
    std::vector<std::unique_ptr<TQuilletDialogsLibrary>> keptLibraries_;
};

// The application's main form, as the callback below reaches it.
extern TFormQDD* FormQDD;

// The host callback of non-modal and no-close requests. A plain function: the
// library passes no context, so it reaches the memo through FormQDD.
LRESULT DialogCallback(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
