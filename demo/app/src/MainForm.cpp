// SPDX-License-Identifier: MIT

#include "MainForm.h"

#include "DemoFiles.h"
#include "audio/bass.h"
#include "dialogs/QuilletDialogsDefs.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/threads/ProcessMessages.h"
#include "qtplatform/Image32Control.h"
#include "qtplatform/ImageControl.h"
#include "qtplatform/WindowMessages.h"
#include "renderer/BASSSampler.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

// Builds the demo's window in code, runs its start-up and keeps it alive until the last render has
// ended. The constructor creates the controls first, since keyboard access, caption fitting and
// the event filters look them up, and runs the audio start-up last. A close request passes through
// closeEvent, which refuses it while Busy() holds. Each ended render then reports to renderEnded,
// and the last one posts a new close that is accepted. closeRequests_ links these steps: zero
// means no close is pending, and more than one means the renders are to stop in mid-decode.
TForm1* Form1 = nullptr;

namespace {

// The dialog library keeps its place and view settings under this identity.
constexpr const char* DialogIdentity = "{3609D8D6-C12B-44B2-B353-C8EC7A26C11D}";

// Hands back the pointer in its own type, so a control can be created, named and assigned to its
// field in one expression.
template <typename Widget> Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The button starts without a parent and gets one when its layout is installed on a widget. An &
// in the text makes the next letter its Alt key.
QPushButton* button(const char* name, const char* text) {
    return named(new QPushButton(QString::fromLatin1(text)), name);
}

QLabel* label(const char* name, const char* text) {
    return named(new QLabel(QString::fromLatin1(text)), name);
}

// Just wide enough for an eight-digit colour text, so the whole row fits
// into the window's minimum width.
void fitColourText(QLineEdit* edit) {
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("FFFFFFFF")) + 18);
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("TRavlo Demo"));
    // Must come first: giveKeyboardAccess and fitCaptions use the labels, the tab bar and the
    // window's layout, all made here.
    buildControls();
    giveKeyboardAccess();
    resize(628, 572);
    setMinimumSize(550, 400);
    // May raise the minimum size just set, and the size with it, when the user's font needs more
    // room.
    fitCaptions();

    QuilletDialog = new TQuilletDialog(this, qdeRavloDemo);
    QuilletDialog->setObjectName(QStringLiteral("QuilletDialog"));
    QuilletDialog->SetFilterIndex(0);
    QuilletDialog->SetOptions({});
    QuilletDialog->SetOptionsEx({});
    QuilletDialog->SetMaxFiles(1);
    QuilletDialog->SetDialogGUID(QString::fromLatin1(DialogIdentity));

    // Set before any button can start a render. The captured window stays valid because
    // FormDestroy waits for the renders to end.
    renders_.OnEnded = [this] { renderEnded(); };
    setAcceptDrops(true);
    // The search is recursive, so the text box inside the spin box is caught too. Without the
    // filter a text box would handle a dropped file itself.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->installEventFilter(this);
    // Last, because an error box in here runs its own event loop, and the window has to be
    // complete by then.
    FormCreate();
}

// Runs while renders_ and the child controls still exist; members and children are destroyed only
// after this body.
TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::buildControls() {
    GroupBox1 = named(new QGroupBox(QStringLiteral(" Options: ")), "GroupBox1");
    Label1 = label("Label1", "&Filename:");
    Edit1 = named(new QLineEdit, "Edit1");
    Button3 = button("Button3", "&Select...");
    Label2 = label("Label2", "&Antialiasing level:");
    SpinEdit1 = named(new TLevelSpinBox, "SpinEdit1");
    // TLevelSpinBox trims the zeros after the point, so the starting value reads "4", not "4.00".
    SpinEdit1->setRange(0, 1000);
    SpinEdit1->setValue(4);
    Label3 = label("Label3", "&Left:");
    // Read as AARRGGBB: alpha FF, red 00, green FF, blue 00, an opaque green. The right colour
    // below, FFFF0000, is an opaque red.
    Edit2 = named(new QLineEdit(QStringLiteral("FF00FF00")), "Edit2");
    Label4 = label("Label4", "&Right:");
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Edit3 = named(new QLineEdit(QStringLiteral("FFFF0000")), "Edit3");
    Label5 = label("Label5", "AARRGGBB");
    fitColourText(Edit2);
    fitColourText(Edit3);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(Label1);
    fileRow->addWidget(Edit1, 1);
    fileRow->addWidget(Button3);
    auto* pictureRow = new QHBoxLayout;
    pictureRow->setSpacing(4);
    pictureRow->addWidget(Label2);
    pictureRow->addWidget(SpinEdit1);
    pictureRow->addSpacing(8);
    pictureRow->addWidget(Label3);
    pictureRow->addWidget(Edit2);
    pictureRow->addSpacing(8);
    pictureRow->addWidget(Label4);
    pictureRow->addWidget(Edit3);
    pictureRow->addSpacing(4);
    pictureRow->addWidget(Label5);
    pictureRow->addStretch(1);
    auto* options = new QVBoxLayout(GroupBox1);
    options->addLayout(fileRow);
    options->addLayout(pictureRow);
    // Fixed height, so extra window height goes to the pages.
    GroupBox1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    PageControl1 = named(new QTabWidget, "PageControl1");
    ImageAudio = named(new TImage32, "ImageAudio");
    Image321 = named(new TImage32, "Image321");
    Image2 = named(new TImage, "Image2");
    Image1 = named(new TImage, "Image1");
    // buildPage fills in the two button fields through references, the Clear button first and the
    // Process button second. Swapping them would connect each caption to the other's handler.
    TabSheet1 = buildPage("TabSheet1", "GroupBox2", "Panel1", ImageAudio, Button5, "Button5",
                          Button1, "Button1");
    TabSheet4 = buildPage("TabSheet4", "GroupBox3", "Panel2", Image321, Button7, "Button7", Button8,
                          "Button8");
    TabSheet3 = buildPage("TabSheet3", "GroupBox4", "Panel3", Image2, Button9, "Button9", Button6,
                          "Button6");
    TabSheet2 = buildPage("TabSheet2", "GroupBox5", "Panel4", Image1, Button10, "Button10", Button4,
                          "Button4");
    // The tab letters T, N, E and O differ from those of the other controls, as an Alt key shared
    // by two visible controls would only move between them.
    PageControl1->addTab(TabSheet1, QStringLiteral("TBitmap32 (&threaded)"));
    PageControl1->addTab(TabSheet4, QStringLiteral("TBitmap32 (&non-threaded)"));
    PageControl1->addTab(TabSheet3, QStringLiteral("TBitmap (thr&eaded)"));
    PageControl1->addTab(TabSheet2, QStringLiteral("TBitmap (n&on-threaded)"));
    PageControl1->setCurrentWidget(TabSheet3);

    HelpButton = button("HelpButton", "&Help");
    StatusLine = named(new QLabel, "StatusLine");
    // A long message must not widen the window past its minimum; the
    // tooltip has the rest.
    StatusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Readable while the window waits to close, disabled.
    QPalette statusColours = StatusLine->palette();
    statusColours.setColor(QPalette::Disabled, QPalette::WindowText,
                           statusColours.color(QPalette::Active, QPalette::WindowText));
    // palette() gave a read-only view that was copied, so the changed colours count only once they
    // are set back.
    StatusLine->setPalette(statusColours);
    Button2 = button("Button2", "E&xit");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(HelpButton);
    bottom->addSpacing(8);
    bottom->addWidget(StatusLine, 1);
    bottom->addWidget(Button2);

    // Passing the window installs this as its layout, the one fitCaptions measures, and makes the
    // window the parent of the controls added to it.
    auto* form = new QVBoxLayout(this);
    form->addWidget(GroupBox1);
    form->addWidget(PageControl1, 1);
    form->addLayout(bottom);

    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
    connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { ShowHelp(); });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setObjectName(QStringLiteral("HelpShortcut"));
    connect(help, &QShortcut::activated, this, [this] { ShowHelp(); });
}

// Nests sheet, group, sunken panel and image, with the two buttons above the panel. The image must
// exist already; the new buttons go out through clear and process. The sheet is returned without a
// parent, and addTab takes it over.
QWidget* TForm1::buildPage(const char* sheetName, const char* groupName, const char* panelName,
                           QWidget* image, QPushButton*& clear, const char* clearName,
                           QPushButton*& process, const char* processName) {
    auto* sheet = named(new QWidget, sheetName);
    auto* group = named(new QGroupBox(QStringLiteral(" Options: ")), groupName);
    clear = button(clearName, "&Clear");
    process = button(processName, "&Process");
    auto* panel = named(new QFrame, panelName);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* panelLayout = new QVBoxLayout(panel);
    // Margins of the frame's width replace the style's default ones.
    panelLayout->setContentsMargins(panel->frameWidth(), panel->frameWidth(), panel->frameWidth(),
                                    panel->frameWidth());
    panelLayout->addWidget(image);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(process);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(buttons);
    groupLayout->addWidget(panel, 1);
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(4, 4, 4, 4);
    sheetLayout->addWidget(group);
    return sheet;
}

void TForm1::FormCreate() {
    loadBackgrounds();
    // The shift drops the low 16 bits: 0x02030001 becomes 0x0203, so only the main version has to
    // match. On a mismatch the device is not opened and the renderer's functions are not bound.
    if ((BASS_GetVersion() >> 16) != BASS_VERSION_WORD) {
        showStartupError(QStringLiteral("BASS version 2.3 was not loaded!"));
        startupSucceeded_ = false;
        return;
    }
    // Device -1 is the system's default. A failure here is reported but does not clear
    // startupSucceeded_, and the functions are still bound.
    if (!BASS_Init(-1, 44100, 0, reinterpret_cast<void*>(WindowHandleOf(this)), nullptr)) {
        showStartupError(QStringLiteral("Cannot start default audio device!"));
    }
    BindBassFunctions();
}

// A picture that cannot be read is reported and start-up goes on: without
// the audio library this would be a demo that cannot decode anything.
void TForm1::loadBackgrounds() {
    // One try block around all four loads: the first failure skips the rest, so the user sees one
    // message, not four.
    try {
        loadBackgroundPicture(Image1->Bitmap());
        Image1->Changed();
        {
            // The inner scope releases the bitmap's lock before Changed() is called.
            std::lock_guard guard(ImageAudio->Bitmap());
            loadBackgroundPicture(ImageAudio->Bitmap());
        }
        ImageAudio->Changed();
        loadBackgroundPicture(Image2->Bitmap());
        Image2->Changed();
        {
            std::lock_guard guard(Image321->Bitmap());
            loadBackgroundPicture(Image321->Bitmap());
        }
        Image321->Changed();
    } catch (const std::exception& error) {
        showStartupError(QString::fromStdString(error.what()));
    }
}

void TForm1::reportError(const QString& text) {
    QMessageBox::critical(this, QStringLiteral("RavloDemo"), text, QMessageBox::Ok);
}

void TForm1::FormDestroy() {
    // Render threads hand their pictures back into this window's bitmaps
    // and report into its caption: none may outlive it.
    if (!renders_.Empty()) {
        // Only asks the renders to end. The loop below keeps serving events, sleeping between
        // them, until the list is empty.
        renders_.CancelAll();
        while (!renders_.Empty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // After the wait, because a render still decoding would lose the audio library under it.
    BASS_Stop();
    BASS_Free();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (Busy()) {
        // Closing waits for the renders: they stop reporting and handing
        // back, and the window closes once the last one has ended. Their
        // decoding runs on so the samples are still stored, unless the user
        // asks again. A non-threaded render serves this event from inside
        // its decode; asked again, it stops there too.
        ++closeRequests_;
        // With two renders running, the first request cancels them and waits; a second one
        // abandons their decoding.
        if (closeRequests_ == 1) {
            renders_.CancelAll();
        } else {
            renders_.AbandonAll();
            if (nonThreadedDepth_ > 0)
                SetMainThreadWorkAbandoned(true);
        }
        // A disabled window takes no clicks, so no new render can start and the count can only
        // fall.
        setEnabled(false);
        showClosingStatus();
        event->ignore();
        return;
    }
    event->accept();
}

// Does nothing unless a close is pending. The final close is queued, not called directly, so the
// ending render's call can return first; by then Busy() is false and closeEvent accepts.
void TForm1::renderEnded() {
    if (closeRequests_ == 0)
        return;
    if (Busy())
        showClosingStatus();
    else
        QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
}

// The caption keeps the last progress report; what the window waits for
// goes into the status line.
void TForm1::showClosingStatus() {
    ShowStatus(closingStatus(RunningRenders(), closeRequests_ > 1));
}

void TForm1::ShowStatus(const QString& Text) {
    // Any new message takes over the line, so a later edit of the file box must not clear it.
    statusAboutFileBox_ = false;
    StatusLine->setText(Text);
    StatusLine->setToolTip(Text);
}

void TForm1::PresetFileName(const QString& FileName) {
    if (!FileName.isEmpty()) {
        Edit1->setText(FileName);
        return;
    }
    const TPresetSample preset = presetSample();
    // Set before the connection below is made, so this change does not count as the user's edit.
    Edit1->setText(preset.FileName);
    if (!preset.Problem.isEmpty()) {
        ShowStatus(preset.Problem);
        // Must follow ShowStatus, which resets the flag.
        statusAboutFileBox_ = true;
        connect(
            Edit1, &QLineEdit::textChanged, StatusLine,
            [this] {
                // False once another message has replaced the problem text; that message then
                // stays.
                if (statusAboutFileBox_)
                    ShowStatus(QString());
            },
            Qt::SingleShotConnection);
    }
}

void TForm1::Button3Click() {
    // The dialog starts from the name in the box. Cancelling leaves the box as it was, and the
    // status line speaks up only when the library is not bound.
    QuilletDialog->SetFileName(Edit1->text());
    if (QuilletDialog->Execute())
        Edit1->setText(QuilletDialog->FileName());
    else if (!QuilletDialog->LibraryBound())
        ShowStatus(QStringLiteral("No file dialog: the dialog library libQuilletDialogs.so "
                                  "could not be loaded. Type the file name instead."));
}

void TForm1::Button2Click() {
    // Goes through closeEvent, so Exit waits for running renders like any other close.
    close();
}

void TForm1::ShowHelp() {
    const QString page = helpFile();
    if (page.isEmpty()) {
        ShowStatus(QStringLiteral("The help page is not installed."));
        return;
    }
    // fromLocalFile escapes characters such as # that would otherwise cut the path short. openUrl
    // returns false when no program could be started.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
        ShowStatus(QStringLiteral("No program to show the help page %1: install xdg-utils.")
                       .arg(QDir::toNativeSeparators(page)));
}

// Depends on its arguments alone. For 1 and false it gives "Closing: waiting for 1 render to end.
// Close again to stop it now."; for 3 and true, "Closing: waiting for 3 renders to stop."
QString closingStatus(int Renders, bool Stopping) {
    const QString count =
        Renders == 1 ? QStringLiteral("1 render") : QStringLiteral("%1 renders").arg(Renders);
    if (Stopping)
        return QStringLiteral("Closing: waiting for %1 to stop.").arg(count);
    return QStringLiteral("Closing: waiting for %1 to end. Close again to stop %2 now.")
        .arg(count, Renders == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}
