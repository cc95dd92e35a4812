// SPDX-License-Identifier: MIT

#pragma once

// What RavloDemo's window tests share: the pages as the window lays them out,
// pictures of their bitmaps, and helpers that answer the window's message
// boxes and file dialogs.

#include <QFileDialog>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

class TForm1;

namespace ravlo::demotest {

inline constexpr int RenderTimeout = 30000;

// One page: its Process and Clear buttons and its image control.
struct PageSpec {
    const char* process;
    const char* clear;
    const char* image;
    bool threaded;
    bool bitmap32;
};
inline constexpr PageSpec Pages[] = {
    {"Button1", "Button5", "ImageAudio", true, true},
    {"Button8", "Button7", "Image321", false, true},
    {"Button6", "Button9", "Image2", true, false},
    {"Button4", "Button10", "Image1", false, false},
};

// The picture a page's bitmap holds, colour only for a device bitmap, whose
// alpha means nothing on screen.
QImage pagePicture(TForm1& form, const PageSpec& page);

// Share of the pixels in the rows around the middle that differ.
double middleBandChange(const QImage& before, const QImage& after);

// Share of row y's pixels that are exactly colour.
double rowShare(const QImage& image, int y, QRgb colour);

QByteArray fileBytes(const QString& path);

// A mono WAV whose decode reports progress many times before it ends, for
// the tests that hold it with a DecodeGate; made once per process.
QString gatedRecording();

// The file's ID3 tag holds the sample frame.
bool hasSampleFrame(const QString& path);

// Every caption the window shows from now on; lives as long as the window.
QStringList* watchCaptions(TForm1& form);

// Answers every message box that comes up, keeping its text.
class MessageBoxCatcher {
public:
    MessageBoxCatcher();
    QStringList texts;

private:
    QTimer timer_;
};

// Acts once on the first file dialog that becomes visible.
class FileDialogDriver {
public:
    explicit FileDialogDriver(std::function<void(QFileDialog&)> action);
    bool acted = false;

private:
    std::function<void(QFileDialog&)> action_;
    QTimer timer_;
};

// A test class's own scratch folder, samples and windows.
class DemoFixture : public QObject {
    Q_OBJECT

private slots:
    // After every test function, however it ended: a window it left behind
    // goes, and the audio library is freed, so the next window starts the
    // device again instead of meeting a box that says it cannot.
    void cleanup();

protected:
    // A copy of the bundled sample of its own, so each test starts with an
    // untagged file.
    QString freshSample(const QString& name = QStringLiteral("sample.mp3"));
    // A window at its start size, shown, with fileName in its file box.
    std::unique_ptr<TForm1> shownForm(const QString& fileName);
    // Presses the page's Process; for a threaded page, waits until the
    // render has ended.
    static void process(TForm1& form, const PageSpec& page);

    QTemporaryDir scratch_;
};

} // namespace ravlo::demotest
