// SPDX-License-Identifier: MIT
//
// How a person without a mouse, or with a screen reader, gets around the
// window: every caption has its Alt key (where the style shows them), every
// box is named by its label, Tab walks through all controls, Enter presses
// the focused button.

#include "FormQDD.h"
#include "Panel.h"
#include "qtplatform/WindowStacking.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

void TFormQDD::giveKeyboardAccess() {
    Label2->setBuddy(Edit2);
    Label3->setBuddy(Edit4);
    Label1->setBuddy(Edit3);
    // The two boxes below the inputs have no label on the form.
    Edit1->setAccessibleName(QStringLiteral("File name"));
    Memo1->setAccessibleName(QStringLiteral("Results"));
    PanelParent->setAccessibleName(QStringLiteral("Parent panel"));
    PanelParent->setAccessibleDescription(PanelParent->Caption());
    // The memo only shows what the buttons report: a tab typed into it is
    // of no use, and Tab must lead on to the panel and round again.
    Memo1->setTabChangesFocus(true);
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(true);
    }
    setWindowIcon(ProgramIcon(QStringLiteral("org.ravlo.QuilletTester")));
}
