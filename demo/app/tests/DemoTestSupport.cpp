// SPDX-License-Identifier: MIT

#include "DemoTestSupport.h"

#include "MainForm.h"
#include "audio/bass.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "qtplatform/Image32Control.h"
#include "qtplatform/ImageControl.h"
#include "tags/id3v2.h"
#include "testsupport/AudioFixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstring>

namespace ravlo::demotest {

// Gives the window tests their measurements and their hands: page bitmaps become images that can
// be compared by pixel share, files and tags are read back, and timers answer dialogs while the
// test itself is blocked in them. The fixture supplies a fresh copy of the sample and a shown
// window, presses a page's button and, on a threaded page, waits for the render to end. Its
// cleanup slot runs after each test function and removes windows that a test did not destroy.
QImage pagePicture(TForm1& form, const PageSpec& page) {
    QImage picture;
    if (page.bitmap32) {
        auto* image = form.findChild<TImage32*>(QString::fromLatin1(page.image));
        const TBitmap32& bitmap = image->Bitmap();
        picture = QImage(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
        for (int y = 0; y < bitmap.Height(); ++y)
            std::memcpy(picture.scanLine(y), bitmap.ScanLine(y),
                        static_cast<std::size_t>(bitmap.Width()) * 4);
        return picture;
    }
    auto* image = form.findChild<TImage*>(QString::fromLatin1(page.image));
    const TBitmap& bitmap = image->Bitmap();
    picture = QImage(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x)
            row[x] = bitmap.ScanLine(y)[x] | 0xFF000000u;
    }
    return picture;
}

double middleBandChange(const QImage& before, const QImage& after) {
    if (before.size() != after.size() || before.isNull())
        return 1.0;
    const int h = before.height();
    // For a height of 200 this covers rows 90 to 110, 21 in all; below 20 rows it shrinks to the
    // single middle row.
    const int first = h / 2 - h / 20, last = h / 2 + h / 20;
    int changed = 0, total = 0;
    for (int y = first; y <= last; ++y)
        for (int x = 0; x < before.width(); ++x, ++total)
            changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
    return static_cast<double>(changed) / total;
}

double rowShare(const QImage& image, int y, QRgb colour) {
    int hits = 0;
    // The comparison includes alpha: qRgb gives full alpha, so a transparent black pixel does not
    // count as black.
    for (int x = 0; x < image.width(); ++x)
        hits += image.pixel(x, y) == colour ? 1 : 0;
    return static_cast<double>(hits) / image.width();
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString gatedRecording() {
    // One minute at 22050 samples per second and 2 bytes each makes 2,646,000 bytes of samples.
    ravlo::test::AudioRecipe recipe;
    recipe.format = ravlo::test::AudioFormat::WavPcm16;
    recipe.seconds = 60;
    recipe.channels = 1;
    recipe.rate = 22050;
    return QString::fromStdString(ravlo::test::AudioFixture(recipe).string());
}

bool hasSampleFrame(const QString& path) {
    Tid3v2tag tag;
    tag.LoadFromFile(QFile::encodeName(path).toStdString(), 0);
    if (!tag.Loaded)
        return false;
    // Frames are numbered from 1, so the count itself is a valid index.
    for (std::uint32_t i = 1; i <= tag.FrameIndex.FrameCount; ++i)
        if (tag.FrameIndex.GetFrameID(i) == "SESC")
            return true;
    return false;
}

MessageBoxCatcher::MessageBoxCatcher() {
    timer_.setInterval(10);
    // A modal box runs its own event loop, in which this timer keeps firing although the code that
    // opened the box has not returned.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts << box->text();
            box->done(QMessageBox::Ok);
        }
    });
    timer_.start();
}

FileDialogDriver::FileDialogDriver(std::function<void(QFileDialog&)> action)
    : action_(std::move(action)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog != nullptr && dialog->isVisible()) {
                // Stopped first, because the action may serve the event loop and the timer would
                // then start it again.
                timer_.stop();
                acted = true;
                action_(*dialog);
                return;
            }
        }
    });
    timer_.start();
}

QStringList* watchCaptions(TForm1& form) {
    auto* captions = new QStringList;
    QObject::connect(&form, &QWidget::windowTitleChanged, &form,
                     [captions](const QString& title) { *captions << title; });
    // Frees the list with the window, so a caller neither deletes the pointer nor reads it
    // afterwards.
    QObject::connect(&form, &QObject::destroyed, [captions] { delete captions; });
    return captions;
}

void DemoFixture::cleanup() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TForm1*>(widget)) {
            qWarning("a test left its window behind");
            delete form;
        }
    BASS_Free();
}

QString DemoFixture::freshSample(const QString& name) {
    const QString path = QDir(scratch_.path()).filePath(name);
    // QFile::copy refuses to overwrite, so an earlier copy of the same name has to go.
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(RAVLO_SOURCE_DIR "/samples/ravlo-demo.mp3"), path))
        qFatal("cannot copy the sample");
    // The copy takes over the source's permissions, and a read-only one could not take the tag
    // that a render writes.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
    return path;
}

std::unique_ptr<TForm1> DemoFixture::shownForm(const QString& fileName) {
    auto form = std::make_unique<TForm1>();
    form->Edit1->setText(fileName);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("window not exposed");
    return form;
}

void DemoFixture::process(TForm1& form, const PageSpec& page) {
    auto* button = form.findChild<QPushButton*>(QString::fromLatin1(page.process));
    // The button sits in the page's group, which fills the page.
    form.PageControl1->setCurrentWidget(button->parentWidget()->parentWidget());
    QTest::mouseClick(button, Qt::LeftButton);
    // A timeout records a failure and returns from this helper only, so the calling test goes on
    // to its next line.
    if (page.threaded)
        QTRY_VERIFY_WITH_TIMEOUT(!form.Busy(), RenderTimeout);
}

} // namespace ravlo::demotest
