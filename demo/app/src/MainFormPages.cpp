// SPDX-License-Identifier: MIT
//
// The four pages' handlers: "Process" builds the render request and calls
// the page's entry point, "Clear" reloads the background picture, and the
// threaded renders report into the caption.

#include "DemoFiles.h"
#include "MainForm.h"
#include "helpermorvane/HelperMorvane.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/threads/ProcessMessages.h"
#include "qtplatform/Image32Control.h"
#include "qtplatform/ImageControl.h"
#include "renderer/RavloThread.h"

#include <QFile>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

constexpr TColor32 OpaqueBlack = 0xFF000000;

// A page without a picture gets a bitmap of the image's size. For a device
// bitmap that is a black one flood-filled from its corner with the canvas's
// brush, which paints the whole of it.
void prepareEmpty(TBitmap& Bitmap, const QWidget& Image, TColor32 Background) {
    if (!Bitmap.Empty())
        return;
    Bitmap.SetSize(Image.width(), Image.height());
    Bitmap.Canvas().FloodFill(0, 0, WinColor(Background), fsSurface);
}

// The 32-bit non-threaded page fills the same way; its canvas brush is
// white, and a device context leaves the alpha byte 0 where it paints.
void prepareEmptyByFill(TBitmap32& Bitmap, const QWidget& Image) {
    if (!Bitmap.Empty())
        return;
    Bitmap.SetSize(Image.width(), Image.height());
    Bitmap.Clear(ColorToColor32(clWhite) & 0x00FFFFFFu);
}

} // namespace

std::string TForm1::fileNameText() const {
    return QFile::encodeName(Edit1->text()).toStdString();
}

TSamplePictureOptions TForm1::renderOptions(bool threaded) {
    TSamplePictureOptions options{};
    options.LeftColor = HexToColor32(Edit2->text().toStdString());
    options.RightColor = HexToColor32(Edit3->text().toStdString());
    options.BackgroundColor = OpaqueBlack;
    options.AntialiasingLevel = SpinEdit1->value();
    options.StoreInTag = true;
    options.UseThumbDatabase = true;
    options.StoreInThumbDatabase = false;
    if (threaded) {
        options.OnProgress = [this](const std::string& FileName, double Percent, bool& Cancel,
                                    TSampleRenderStage Stage, std::uint32_t Tag) {
            return ProgressCallback(FileName, Percent, Cancel, Stage, Tag);
        };
        options.ProgressInterval = 20;
    }
    return options;
}

// A non-threaded render serves the event loop while it works, so the window
// may be closed or the same button pressed again meanwhile; the depth count
// keeps the window alive until the outermost one has returned.
void TForm1::runNonThreaded(const std::function<void()>& render) {
    ++nonThreadedDepth_;
    try {
        render();
    } catch (...) {
        // Nothing is drawn and nothing is shown.
    }
    // The window is disabled once a close waits, so no render starts
    // after the outermost one has returned: the next one decodes again.
    if (--nonThreadedDepth_ == 0)
        SetMainThreadWorkAbandoned(false);
    renderEnded();
}

void TForm1::Button1Click() {
    try {
        const TSamplePictureOptions options = renderOptions(true);
        TBitmap32& bitmap = ImageAudio->Bitmap();
        {
            std::lock_guard guard(bitmap);
            if (bitmap.Empty()) {
                bitmap.SetSize(ImageAudio->width(), ImageAudio->height());
                bitmap.Clear(OpaqueBlack);
            }
        }
        ImageAudio->Changed();
        renders_.Start(new TRavloThread(fileNameText(), &bitmap, options),
                       [image = ImageAudio] { image->Changed(); });
    } catch (...) {
        // An invalid colour text, a failed allocation: nothing happens.
    }
}

void TForm1::Button8Click() {
    runNonThreaded([this] {
        const TSamplePictureOptions options = renderOptions(false);
        TBitmap32& bitmap = Image321->Bitmap();
        prepareEmptyByFill(bitmap, *Image321);
        DrawSamplePicture32(fileNameText(), bitmap, options);
    });
    Image321->Changed();
}

void TForm1::Button6Click() {
    try {
        const TSamplePictureOptions options = renderOptions(true);
        prepareEmpty(Image2->Bitmap(), *Image2, options.BackgroundColor);
        Image2->Changed();
        renders_.Start(new TRavloTBitmapThread(fileNameText(), &Image2->Bitmap(), options),
                       [image = Image2] { image->Changed(); });
    } catch (...) {
        // As on the first page.
    }
}

void TForm1::Button4Click() {
    runNonThreaded([this] {
        const TSamplePictureOptions options = renderOptions(false);
        prepareEmpty(Image1->Bitmap(), *Image1, options.BackgroundColor);
        DrawSamplePicture(fileNameText(), Image1->Bitmap(), options);
    });
    Image1->Changed();
}

// Reloading under the bitmap's lock keeps it from crossing a render's
// copy-in; the hand-back runs on this thread and so cannot cross it either.
void TForm1::Button5Click() {
    try {
        std::lock_guard guard(ImageAudio->Bitmap());
        loadBackgroundPicture(ImageAudio->Bitmap());
    } catch (const std::exception& error) {
        reportError(QString::fromStdString(error.what()));
    }
    ImageAudio->Changed();
}

void TForm1::Button7Click() {
    try {
        std::lock_guard guard(Image321->Bitmap());
        loadBackgroundPicture(Image321->Bitmap());
    } catch (const std::exception& error) {
        reportError(QString::fromStdString(error.what()));
    }
    Image321->Changed();
}

void TForm1::Button9Click() {
    try {
        loadBackgroundPicture(Image2->Bitmap());
    } catch (const std::exception& error) {
        reportError(QString::fromStdString(error.what()));
    }
    Image2->Changed();
}

void TForm1::Button10Click() {
    try {
        loadBackgroundPicture(Image1->Bitmap());
    } catch (const std::exception& error) {
        reportError(QString::fromStdString(error.what()));
    }
    Image1->Changed();
}

bool TForm1::ProgressCallback(const std::string&, double Percent, bool&, TSampleRenderStage Stage,
                              std::uint32_t) {
    QString text;
    switch (Stage) {
    case rsSampling:
        text = QStringLiteral("Sampling ");
        break;
    case rsDrawing:
        text = QStringLiteral("Drawing ");
        break;
    case rsStretching:
        text = QStringLiteral("Stretching ");
        break;
    }
    setWindowTitle(text + formatPercent(Percent) + QLatin1Char('%'));
    return true;
}

// Fixed notation from 0.0001 up to 15 integer digits, else scientific with
// a bare exponent ("1E-5"), both with at most 15 significant digits.
QString formatPercent(double Value) {
    if (!std::isfinite(Value))
        return QString::number(Value);
    if (Value == 0.0)
        return QStringLiteral("0");
    char buffer[64];
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(Value))));
    if (exponent >= -4 && exponent < 15) {
        const int decimals = std::max(0, 14 - exponent);
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, Value);
        QString text = QString::fromLatin1(buffer);
        if (text.contains(QLatin1Char('.'))) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
        }
        return text;
    }
    std::snprintf(buffer, sizeof buffer, "%.14E", Value);
    const QString full = QString::fromLatin1(buffer);
    const qsizetype e = full.indexOf(QLatin1Char('E'));
    QString mantissa = full.left(e);
    while (mantissa.endsWith(QLatin1Char('0')))
        mantissa.chop(1);
    if (mantissa.endsWith(QLatin1Char('.')))
        mantissa.chop(1);
    const int power = full.mid(e + 1).toInt();
    return mantissa + QLatin1Char('E') + QString::number(power);
}
