// SPDX-License-Identifier: MIT
//
// The window's controls, where they sit, and how they follow its size.

#include "FormInputs.h"
#include "FormQDD.h"
#include "Panel.h"
#include "dialogs/QuilletDialogsLibrary.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>

namespace {

// The positions below are laid out in this client area, with 4-pixel margins
// on either side; a 697 x 806 window frames it. Anchored controls keep their
// distance to its right and bottom edges.
constexpr int DesignWidth = 689;
constexpr int DesignHeight = 772;
constexpr int EditHeight = 21;
constexpr int CheckBoxHeight = 17;
constexpr int CheckBoxLeft = 476;
constexpr int CheckBoxWidth = DesignWidth - CheckBoxLeft - 8;
// The smallest window keeps this gap right of the top inputs, and this much
// of PanelParent below the memo (its caption and a frame to drop a dialog in).
constexpr int MinimumRightGap = 8;
constexpr int MinimumPanelHeight = 120;

constexpr char InitialFilter[] =
    "Text files (*.txt)|*.txt|Picture files (*.jpg,*.bmp,*.png)|*.jpg;*.bmp;*.png|"
    "Audio files (*.mp3,*.flac)|*.mp3;*.flac|All files|*.*";

template <typename Widget> Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* groupButton(QGroupBox* group, const char* name, const char* caption, int top,
                         int width) {
    auto* button = named(new QPushButton(QString::fromLatin1(caption), group), name);
    button->setGeometry((group->width() - width) / 2, top, width, EditHeight);
    return button;
}

// A right-aligned label whose text ends just before the edit box it names.
QLabel* rightAlignedLabel(QWidget* parent, const char* name, const char* caption, int left, int top,
                          int editLeft) {
    auto* label = named(new QLabel(QString::fromLatin1(caption), parent), name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int right = editLeft - 4;
    const int width = std::max(right - left, label->sizeHint().width());
    label->setGeometry(right - width, top - 3, width, EditHeight);
    return label;
}

QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& text, QRect place) {
    auto* edit = named(new QLineEdit(text, parent), name);
    edit->setGeometry(place);
    return edit;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, int top) {
    auto* box = named(new QCheckBox(QString::fromLatin1(caption), parent), name);
    box->setGeometry(CheckBoxLeft, top, CheckBoxWidth, CheckBoxHeight);
    return box;
}

} // namespace

struct TFormQDD::TAnchoredControl {
    QWidget* Control;
    QRect Design;
    bool Bottom; // also grows with the height
};

TFormQDD* FormQDD = nullptr;

TFormQDD::TFormQDD(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormQDD"));
    setWindowTitle(QStringLiteral("Quillet Dialogs Tester"));
    // The captions are sized for an 8-point "MS Sans Serif"; where that face
    // is missing a condensed sans serif comes closest to its width, so every
    // caption still fits its button.
    QFont::insertSubstitutions(
        QStringLiteral("MS Sans Serif"),
        {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    createControls();
    giveKeyboardAccess();
    connectHandlers();
    new TWindowProcFilter(this, [this](const TWindowMessage& message) { return WndProc(message); });
    setMinimumToFitInputs();
    resize(DesignWidth, DesignHeight);
    move(340, 97); // where the frame's corner goes
    if (FormQDD == nullptr) {
        FormQDD = this;
    }
}

TFormQDD::~TFormQDD() {
    if (FormQDD == this) {
        FormQDD = nullptr;
    }
}

void TFormQDD::createControls() {
    resize(DesignWidth, DesignHeight);
    Panel1 = named(new TPanel(this), "Panel1");
    Panel1->setGeometry(0, 0, DesignWidth, 202);

    GroupBox2 = named(new QGroupBox(QStringLiteral(" TQuilletDialog: "), Panel1), "GroupBox2");
    GroupBox2->setGeometry(31, 32, 123, 125);
    Button3 = groupButton(GroupBox2, "Button3", "qldt&OpenDialog", 24, 93);
    Button9 = groupButton(GroupBox2, "Button9", "qldt&SaveDialog", 48, 93);
    Button10 = groupButton(GroupBox2, "Button10", "qldt&FolderDialog", 72, 93);
    Button11 = groupButton(GroupBox2, "Button11", "Se&ttings", 96, 93);

    GroupBox5 = named(new QGroupBox(QStringLiteral(" QuilletDialogs.dll "), Panel1), "GroupBox5");
    GroupBox5->setGeometry(151, 14, 137, 143);
    Button1 = groupButton(GroupBox5, "Button1", "O&penDialog()", 24, 100);
    Button7 = groupButton(GroupBox5, "Button7", "Sa&veDialog()", 52, 100);
    Button8 = groupButton(GroupBox5, "Button8", "Fol&derDialog()", 80, 100);
    Button12 = groupButton(GroupBox5, "Button12", "Settin&gs()", 112, 100);

    GroupBox4 =
        named(new QGroupBox(QStringLiteral(" comdlg32.dll interface: "), Panel1), "GroupBox4");
    GroupBox4->setGeometry(285, 36, 176, 121);
    Button2 = groupButton(GroupBox4, "Button2", "GetOpenFileName&A()", 20, 139);
    Button4 = groupButton(GroupBox4, "Button4", "GetOpenFileName&W()", 44, 139);
    Button5 = groupButton(GroupBox4, "Button5", "G&etSaveFileNameA()", 68, 139);
    Button6 = groupButton(GroupBox4, "Button6", "GetSaveFi&leNameW()", 92, 139);

    Label2 = rightAlignedLabel(Panel1, "Label2", "&Max. files:", 482, 17, 534);
    Edit2 = lineEdit(Panel1, "Edit2", QStringLiteral("100"), {534, 14, 57, EditHeight});
    Label3 = rightAlignedLabel(Panel1, "Label3", "Filter Inde&x:", 475, 43, 534);
    Edit4 = lineEdit(Panel1, "Edit4", QStringLiteral("2"), {534, 40, 57, EditHeight});
    CheckBox1 = checkBox(Panel1, "CheckBox1", "Allow m&ultiple selections", 66);
    CheckBoxOfNotModal = checkBox(Panel1, "CheckBoxOfNotModal", "of&NotModal", 84);
    CheckBoxOfNoClose = checkBox(Panel1, "CheckBoxOfNoClose", "ofNo&Close", 102);
    CheckBoxOfStayOnTop = checkBox(Panel1, "CheckBoxOfStayOnTop", "ofSta&yOnTop", 120);
    CheckBoxOfIntegrate = checkBox(Panel1, "CheckBoxOfIntegrate", "of&Integrate", 138);

    Label1 = named(new QLabel(QStringLiteral("Filte&rs:"), Panel1), "Label1");
    Label1->setGeometry(23, 168, 36, EditHeight);
    Edit3 =
        lineEdit(Panel1, "Edit3", QString::fromLatin1(InitialFilter), {59, 168, 596, EditHeight});
    Edit3->setCursorPosition(0); // show the start of the long filter, not its end

    Edit1 = lineEdit(this, "Edit1", QStringLiteral("C:\\File.txt"), {4, 207, 681, EditHeight});
    Memo1 = named(new QPlainTextEdit(this), "Memo1");
    Memo1->setGeometry(4, 231, 681, 74);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setPlainText(QStringLiteral("Redy."));

    PanelParent = named(new TPanel(this), "PanelParent");
    PanelParent->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelParent->setGeometry(4, 310, 680, 460);
    PanelParent->SetCaption(QStringLiteral("Parent Panel - Use ofIntegrate, ofNotModal and "
                                           "ofNoClose to integrate the dialog into this panel"));

    anchored_ = {
        {Panel1, Panel1->geometry(), false},
        {Edit3, Edit3->geometry(), false},
        {Edit1, Edit1->geometry(), false},
        {Memo1, Memo1->geometry(), false},
        {PanelParent, PanelParent->geometry(), true},
    };

    QuilletDialog1 = named(new TQuilletDialog(this), "QuilletDialog1");
    QuilletDialog1->SetMaxFiles(100);
    QuilletDialog2 = named(new TQuilletDialog(this), "QuilletDialog2");
    QuilletDialog2->SetDialogType(qldtSaveDialog);
    QuilletDialog2->SetMaxFiles(1);
    QuilletDialog3 = named(new TQuilletDialog(this), "QuilletDialog3");
    QuilletDialog3->SetDialogType(qldtFolderDialog);
    QuilletDialog3->SetMaxFiles(1);
    for (TQuilletDialog* dialog : {QuilletDialog1, QuilletDialog2, QuilletDialog3}) {
        dialog->SetFilterIndex(0);
        dialog->SetOptions({});
        dialog->SetOptionsEx({});
        dialog->SetDialogGUID(QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    }
}

void TFormQDD::connectHandlers() {
    const auto connectClick = [this](QPushButton* button, void (TFormQDD::*click)()) {
        connect(button, &QPushButton::clicked, this,
                [this, click] { runClick(this, [this, click] { (this->*click)(); }); });
    };
    connectClick(Button1, &TFormQDD::Button1Click);
    connectClick(Button2, &TFormQDD::Button2Click);
    connectClick(Button3, &TFormQDD::Button3Click);
    connectClick(Button4, &TFormQDD::Button4Click);
    connectClick(Button5, &TFormQDD::Button5Click);
    connectClick(Button6, &TFormQDD::Button6Click);
    connectClick(Button7, &TFormQDD::Button7Click);
    connectClick(Button8, &TFormQDD::Button8Click);
    connectClick(Button9, &TFormQDD::Button9Click);
    connectClick(Button10, &TFormQDD::Button10Click);
    connectClick(Button11, &TFormQDD::Button11Click);
    connectClick(Button12, &TFormQDD::Button12Click);
    // The platform's check boxes report a change of state made in code as a
    // click too, so toggled rather than clicked.
    for (QCheckBox* box :
         {CheckBoxOfNotModal, CheckBoxOfNoClose, CheckBoxOfStayOnTop, CheckBoxOfIntegrate}) {
        connect(box, &QCheckBox::toggled, this, [this] { CheckBoxOfNotModalClick(); });
    }
}

void TFormQDD::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutAnchored();
}

void TFormQDD::layOutAnchored() {
    const int grownWidth = width() - DesignWidth;
    const int grownHeight = height() - DesignHeight;
    for (const TAnchoredControl& anchored : anchored_) {
        QRect place = anchored.Design;
        place.setWidth(std::max(0, place.width() + grownWidth));
        if (anchored.Bottom) {
            place.setHeight(std::max(0, place.height() + grownHeight));
        }
        anchored.Control->setGeometry(place);
    }
    // The check boxes keep their width, but in a narrower window give up
    // the room right of their captions before they would be cut off.
    for (QCheckBox* box : {CheckBox1, CheckBoxOfNotModal, CheckBoxOfNoClose, CheckBoxOfStayOnTop,
                           CheckBoxOfIntegrate}) {
        const int width =
            std::clamp(CheckBoxWidth + std::min(0, grownWidth),
                       std::min(box->sizeHint().width(), CheckBoxWidth), CheckBoxWidth);
        box->resize(width, CheckBoxHeight);
    }
}

void TFormQDD::setMinimumToFitInputs() {
    // The inputs at the top right do not move with the window, so its
    // smallest width is where the rightmost of them ends (a check box as
    // wide as its caption), and its smallest height leaves the memo whole.
    int right = 0;
    for (QWidget* input : {static_cast<QWidget*>(Edit2), static_cast<QWidget*>(Edit4)}) {
        right = std::max(right, input->geometry().right() + 1);
    }
    for (QCheckBox* box : {CheckBox1, CheckBoxOfNotModal, CheckBoxOfNoClose, CheckBoxOfStayOnTop,
                           CheckBoxOfIntegrate}) {
        right = std::max(right, CheckBoxLeft + std::min(box->sizeHint().width(), CheckBoxWidth));
    }
    const QRect panel = PanelParent->geometry();
    setMinimumSize(std::min(right + MinimumRightGap, DesignWidth),
                   panel.top() + MinimumPanelHeight + (DesignHeight - panel.bottom() - 1));
}

void TFormQDD::SetButtons() {
    const bool anyOption = CheckBoxOfNotModal->isChecked() || CheckBoxOfNoClose->isChecked() ||
                           CheckBoxOfStayOnTop->isChecked() || CheckBoxOfIntegrate->isChecked();
    for (QPushButton* button : {Button2, Button4, Button5, Button6}) {
        button->setEnabled(!anyOption);
    }
}

void TFormQDD::CheckBoxOfNotModalClick() {
    SetButtons();
}

void TFormQDD::addMemoLine(const QString& line) {
    Memo1->appendPlainText(line);
}
