// SPDX-License-Identifier: MIT
//
// The component route: the three TQuilletDialog components do the library
// handling themselves; the buttons only set them up and show the outcome.

#include "FormInputs.h"
#include "FormQDD.h"
#include "dialogs/ResultText.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// Each dialog click copies the form's boxes into its own component, calls Execute and, when that
// returns true, shows the chosen names and puts them back in the boxes; on false the handler
// returns at once. The components outlive the click, so what a handler does not set again carries
// over to the next one. That is why setOption writes an option both ways, clearing it when its box
// is unchecked, and leaves the rest of the set alone. A number box without a number throws out of
// the handler into runClick.
void setOption(TOpenOptions& options, TOpenOption option, bool on) {
    if (on) {
        options.Include(option);
    } else {
        options.Exclude(option);
    }
}

} // namespace

void TFormQDD::Button3Click() {
    QuilletDialog1->SetFileName(Edit1->text());
    const int maxFiles = StrToInt(Edit2->text());
    if (const QString refusal = maxFilesRefusal(maxFiles); !refusal.isEmpty()) {
        addMemoLine(refusal);
        return;
    }
    // The range check above must come before this cast: -1 would wrap to 4294967295 as a uint.
    QuilletDialog1->SetMaxFiles(static_cast<uint>(maxFiles));
    TOpenOptions options = QuilletDialog1->Options();
    setOption(options, ofAllowMultiSelect, CheckBox1->isChecked());
    setOption(options, ofNotModal, CheckBoxOfNotModal->isChecked());
    setOption(options, ofNoClose, CheckBoxOfNoClose->isChecked());
    setOption(options, ofStayOnTop, CheckBoxOfStayOnTop->isChecked());
    // Unchecking leaves the window and callback an earlier click set.
    if (CheckBoxOfNotModal->isChecked() || CheckBoxOfNoClose->isChecked()) {
        QuilletDialog1->SetParentWindow(WindowHandleOf(this));
        QuilletDialog1->SetCallback(DialogCallback);
    }
    QuilletDialog1->SetOptions(options);
    QuilletDialog1->SetFilter(Edit3->text());
    QuilletDialog1->SetFilterIndex(StrToInt(Edit4->text()));
    if (!QuilletDialog1->Execute()) {
        return;
    }
    Edit1->setText(QuilletDialog1->FileName());
    Memo1->clear();
    for (const QString& name : QuilletDialog1->Files()) {
        addMemoLine(name);
    }
    Edit4->setText(QString::number(QuilletDialog1->FilterIndex()));
}

// Max. files is not read here, so a bad number in that box cannot stop a save; createControls
// fixed this component's limit at 1.
void TFormQDD::Button9Click() {
    QuilletDialog2->SetFileName(Edit1->text());
    QuilletDialog2->SetFilter(Edit3->text());
    QuilletDialog2->SetFilterIndex(StrToInt(Edit4->text()));
    TOpenOptions options = QuilletDialog2->Options();
    setOption(options, ofNotModal, CheckBoxOfNotModal->isChecked());
    if (CheckBoxOfNotModal->isChecked()) {
        QuilletDialog2->SetParentWindow(WindowHandleOf(this));
        QuilletDialog2->SetCallback(DialogCallback);
    }
    setOption(options, ofStayOnTop, CheckBoxOfStayOnTop->isChecked());
    QuilletDialog2->SetOptions(options);
    if (!QuilletDialog2->Execute()) {
        return;
    }
    Edit1->setText(QuilletDialog2->FileName());
    Memo1->clear();
    // The list's text form, each name ended by a line break, as one item.
    QString text;
    for (const QString& name : QuilletDialog2->Files()) {
        // Names a and b give "a\nb\n", so the last break leaves an empty line at the end of the
        // memo.
        text += name + u'\n';
    }
    addMemoLine(text);
    Edit4->setText(QString::number(QuilletDialog2->FilterIndex()));
}

void TFormQDD::Button10Click() {
    QuilletDialog3->SetInitialDir(folderPartOf(Edit1->text()));
    TOpenOptions options = QuilletDialog3->Options();
    setOption(options, ofStayOnTop, CheckBoxOfStayOnTop->isChecked());
    QuilletDialog3->SetOptions(options);
    QuilletDialog3->SetDialogType(qldtFolderDialog);
    if (!QuilletDialog3->Execute()) {
        return;
    }
    Edit1->setText(QuilletDialog3->FileName());
    Memo1->clear();
    addMemoLine(QuilletDialog3->InitialDir());
}

// The memo is cleared before the call, not after a success as in the dialog clicks, so earlier
// results go even when the answer is ERROR.
void TFormQDD::Button11Click() {
    Memo1->clear();
    addMemoLine(QuilletDialog1->ShowSettings()
                    ? QStringLiteral("QuilletDialogs_SettingsWindow(): OK.")
                    : QStringLiteral("QuilletDialogs_SettingsWindow(): ERROR."));
}
