// SPDX-License-Identifier: MIT

#pragma once

// TForm1, RavloDemo's one window: the options group, a page per render entry
// point (each with "Clear", "Process" and its image control), "Exit" and
// "Help". Every control carries its name as the Qt object name.
//
// Start-up (the constructor) loads the background picture into the four
// images, checks the audio library's version, starts the default device and
// binds the renderer's audio functions. Closing waits until every render
// started from the window has ended, saying so in the status line; a second
// close request stops the renders, threaded or not, in the middle of
// decoding too.
// Then the audio library is stopped and freed.
//
// A file dropped onto the window puts its name into the file box.

#include "LevelSpinBox.h"
#include "RunningRenders.h"
#include "renderer/Ravlo.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TImage;
class TImage32;
class TQuilletDialog;

class TForm1 : public QWidget {
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // False when start-up refused the audio library: the program ends at once.
    bool StartupSucceeded() const { return startupSucceeded_; }

    // Renders started here that have not ended; non-threaded ones included.
    bool Busy() const { return RunningRenders() > 0; }
    int RunningRenders() const { return static_cast<int>(renders_.Count()) + nonThreadedDepth_; }

    // Puts FileName into the file box; an empty one names the copy of the
    // bundled sample instead, or the status line says why there is none.
    void PresetFileName(const QString& FileName);
    // A line for the user below the pages; its tooltip holds the whole text
    // when the line is too narrow for it.
    void ShowStatus(const QString& Text);

    // The options group
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button3;
    QLabel* Label2;
    TLevelSpinBox* SpinEdit1;
    QLabel* Label3;
    QLineEdit* Edit2;
    QLabel* Label4;
    QLineEdit* Edit3;
    QLabel* Label5;
    // The pages, in their order
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    TImage32* ImageAudio;
    QPushButton* Button1;
    QPushButton* Button5;
    QWidget* TabSheet4;
    TImage32* Image321;
    QPushButton* Button8;
    QPushButton* Button7;
    QWidget* TabSheet3;
    TImage* Image2;
    QPushButton* Button6;
    QPushButton* Button9;
    QWidget* TabSheet2;
    TImage* Image1;
    QPushButton* Button4;
    QPushButton* Button10;
    // The bottom row
    QPushButton* HelpButton;
    QLabel* StatusLine;
    QPushButton* Button2;
    TQuilletDialog* QuilletDialog;

    // Handlers, as the buttons call them.
    void Button3Click();  // Select...
    void Button2Click();  // Exit
    void Button1Click();  // Process: TBitmap32, threaded
    void Button8Click();  // Process: TBitmap32, non-threaded
    void Button6Click();  // Process: TBitmap, threaded
    void Button4Click();  // Process: TBitmap, non-threaded
    void Button5Click();  // Clear: TBitmap32, threaded
    void Button7Click();  // Clear: TBitmap32, non-threaded
    void Button9Click();  // Clear: TBitmap, threaded
    void Button10Click(); // Clear: TBitmap, non-threaded
    void ShowHelp();

    // OnProgress of the threaded renders: the stage and percentage go into
    // the caption. Never cancels.
    bool ProgressCallback(const std::string& FileName, double Percent, bool& Cancel,
                          TSampleRenderStage Stage, std::uint32_t Tag);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The text boxes take drags of files here, not as text.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // Alt keys, labels as the names of their boxes, Enter on buttons, the
    // program's icon.
    void giveKeyboardAccess();
    // Grows the smallest and the first size until every caption and label
    // is whole in the style and face the user chose.
    void fitCaptions();
    // An error box of the start-up, over the middle of where the window opens.
    void showStartupError(const QString& text);
    QWidget* buildPage(const char* sheetName, const char* groupName, const char* panelName,
                       QWidget* image, QPushButton*& clear, const char* clearName,
                       QPushButton*& process, const char* processName);
    void FormCreate();
    void FormDestroy();
    void loadBackgrounds();
    void reportError(const QString& text);

    // The render request's options; raises EConvertError on a colour text
    // that is not one.
    TSamplePictureOptions renderOptions(bool threaded);
    std::string fileNameText() const;
    void runNonThreaded(const std::function<void()>& render);
    void renderEnded();
    void showClosingStatus();
    void takeDrop(QDropEvent& event);

    TRunningRenders renders_;
    int nonThreadedDepth_ = 0;
    int closeRequests_ = 0; // while renders run
    // The status line says why the file box is empty; a name put into the
    // box makes that moot.
    bool statusAboutFileBox_ = false;
    bool startupSucceeded_ = true;
};

// The program's one window, set by the program's start.
extern TForm1* Form1;

// Formats a number as the caption shows it: up to 15 significant digits,
// no trailing zeros, an exponent only for very small or large values.
QString formatPercent(double Value);

// The status line while a close waits for Renders renders; Stopping after a
// second request.
QString closingStatus(int Renders, bool Stopping);
