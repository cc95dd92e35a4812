// SPDX-License-Identifier: MIT
//
// The four pages' Process and Clear on the real renderer and audio
// library, and closing the window while renders run.

#include "DecodeGate.h"
#include "DemoTestSupport.h"
#include "MainForm.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "qtplatform/Image32Control.h"
#include "qtplatform/ImageControl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace ravlo::demotest;

class RenderPagesTest : public DemoFixture {
    Q_OBJECT

private slots:
    // The numbers are positions in Pages, so the rows have to keep that array's order. Two other
    // data functions call this one; a row changed here changes their tests as well.
    void processDrawsIntoItsOwnPage_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("TBitmap32 threaded") << 0;
        QTest::newRow("TBitmap32 non-threaded") << 1;
        QTest::newRow("TBitmap threaded") << 2;
        QTest::newRow("TBitmap non-threaded") << 3;
    }

    void processDrawsIntoItsOwnPage() {
        QFETCH(int, index);
        auto form = shownForm(freshSample());
        QList<QImage> before;
        for (const PageSpec& page : Pages)
            before << pagePicture(*form, page);
        auto* view = form->findChild<QWidget*>(QString::fromLatin1(Pages[index].image));
        const QImage shownBefore = view->grab().toImage();

        process(*form, Pages[index]);

        for (int i = 0; i < 4; ++i) {
            // Untouched pages have to match exactly: QCOMPARE on doubles uses a relative
            // tolerance, and against 0.0 that tolerance shrinks to nothing. The processed page
            // needs more than 0.2, so a tiny difference does not count as a drawing.
            const double change = middleBandChange(before[i], pagePicture(*form, Pages[i]));
            if (i == index)
                QVERIFY2(change > 0.2, qPrintable(QString::number(change)));
            else
                QCOMPARE(change, 0.0);
        }
        // The control shows the new picture, not a stale one.
        QVERIFY(middleBandChange(shownBefore, view->grab().toImage()) > 0.2);
        if (Pages[index].threaded)
            QVERIFY2(form->windowTitle().endsWith(QStringLiteral("Drawing 100%")),
                     qPrintable(form->windowTitle()));
        else
            QCOMPARE(form->windowTitle(), QStringLiteral("TRavlo Demo"));
        if (!Pages[index].bitmap32)
            QCOMPARE(form->findChild<TImage*>(QString::fromLatin1(Pages[index].image))
                         ->Bitmap()
                         .PixelFormat(),
                     pf32bit);
    }

    void clearRestoresOnlyItsPage_data() { processDrawsIntoItsOwnPage_data(); }

    // All four pages are drawn on before a single Clear, so a Clear that also reached a
    // neighbouring page would show up as a second restored picture.
    void clearRestoresOnlyItsPage() {
        QFETCH(int, index);
        auto form = shownForm(freshSample());
        // One picture serves as the reference for all four pages because start-up loads the same
        // file into each. It has to be taken before the loop draws on page 0.
        const QImage background = pagePicture(*form, Pages[0]);
        for (const PageSpec& page : Pages)
            process(*form, page);
        QTest::mouseClick(form->findChild<QPushButton*>(QString::fromLatin1(Pages[index].clear)),
                          Qt::LeftButton);
        for (int i = 0; i < 4; ++i) {
            const QImage now = pagePicture(*form, Pages[i]).convertToFormat(QImage::Format_RGB32);
            // QImage equality also compares the format, so both sides are brought to RGB32, where
            // the alpha byte is ignored too. For index 2 the four results have to be false, false,
            // true, false.
            const bool restored = now == background.convertToFormat(QImage::Format_RGB32);
            QCOMPARE(restored, i == index);
        }
    }

    void antialiasingZeroBlacksOnlyThreadedPages_data() { processDrawsIntoItsOwnPage_data(); }

    void antialiasingZeroBlacksOnlyThreadedPages() {
        QFETCH(int, index);
        auto form = shownForm(freshSample());
        // 0 is the lowest level the spin box accepts. Every page still draws its waveform at that
        // level; the pages differ in what is left behind it.
        form->SpinEdit1->setValue(0);
        const QImage background = pagePicture(*form, Pages[index]);
        process(*form, Pages[index]);
        const QImage after = pagePicture(*form, Pages[index]);
        QVERIFY(middleBandChange(background, after) > 0.2);
        // The sample fades in and out, so the top row is mostly clear of
        // the waveform: black there on a threaded page, the picture otherwise.
        if (Pages[index].threaded) {
            QVERIFY(rowShare(after, 0, qRgb(0, 0, 0)) > 0.5);
        } else {
            int same = 0;
            for (int x = 0; x < after.width(); ++x)
                same += after.pixel(x, 0) == background.pixel(x, 0) ? 1 : 0;
            QVERIFY(same > after.width() / 2);
            QVERIFY(rowShare(after, 0, qRgb(0, 0, 0)) < 0.1);
        }
    }

    void invalidRequestsChangeNothing_data() {
        QTest::addColumn<bool>("emptyName");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        // Each row spoils one input and keeps the others valid. The bad colours still have eight
        // characters, so it is the G, not a hexadecimal digit, that makes them invalid.
        QTest::newRow("empty file name") << true << "FF00FF00"
                                         << "FFFF0000";
        QTest::newRow("G in the left colour") << false << "FF00FF0G"
                                              << "FFFF0000";
        QTest::newRow("G in the right colour") << false << "FF00FF00"
                                               << "FF00FF0G";
    }

    void invalidRequestsChangeNothing() {
        QFETCH(bool, emptyName);
        QFETCH(QString, left);
        QFETCH(QString, right);
        const QString sample = freshSample();
        const QByteArray sampleBytes = fileBytes(sample);
        auto form = shownForm(emptyName ? QString() : sample);
        form->Edit2->setText(left);
        form->Edit3->setText(right);
        QList<QImage> before;
        for (const PageSpec& page : Pages)
            before << pagePicture(*form, page).convertToFormat(QImage::Format_RGB32);
        for (const PageSpec& page : Pages)
            process(*form, page);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(pagePicture(*form, Pages[i]).convertToFormat(QImage::Format_RGB32), before[i]);
        QCOMPARE(form->windowTitle(), QStringLiteral("TRavlo Demo"));
        QCOMPARE(fileBytes(sample), sampleBytes);
    }

    void secondRenderComesFromTheTag() {
        const QString sample = freshSample();
        auto form = shownForm(sample);
        QStringList* captions = watchCaptions(*form);
        process(*form, Pages[0]);
        QVERIFY(captions->first().startsWith(QStringLiteral("Sampling ")));
        QVERIFY(hasSampleFrame(sample));
        // The first render has stored its samples in the file by now. The second one has to read
        // them and leave these bytes exactly as they are.
        const QByteArray tagged = fileBytes(sample);

        captions->clear();
        // Clear puts the picture back on page 0, so the change measured at the end comes from the
        // second render alone.
        QTest::mouseClick(form->Button5, Qt::LeftButton);
        const QImage background = pagePicture(*form, Pages[0]);
        process(*form, Pages[0]);
        // With no captions at all the loop below would pass without checking anything, and last()
        // needs an element.
        QVERIFY(!captions->isEmpty());
        for (const QString& caption : *captions)
            QVERIFY2(!caption.startsWith(QStringLiteral("Sampling")), qPrintable(caption));
        QCOMPARE(captions->last(), QStringLiteral("Drawing 100%"));
        QVERIFY(middleBandChange(background, pagePicture(*form, Pages[0])) > 0.2);
        QCOMPARE(fileBytes(sample), tagged);
    }

    // Level 200, the picture 200 times the page's size both ways: every
    // page draws, and the window keeps answering while a non-threaded page
    // draws on its own thread. With RAVLO_DEMO_SCREENSHOTS set to a folder
    // the window is saved there after each page.
    void levelTwoHundredDrawsWhileTheWindowAnswers() {
        const QString sample = freshSample();
        auto form = shownForm(sample);
        form->SpinEdit1->setValue(200);
        const QString shots = qEnvironmentVariable("RAVLO_DEMO_SCREENSHOTS");
        // The threaded page first: it decodes the file and keeps the samples
        // in its tag, so the non-threaded page below only draws.
        for (int index : {0, 1}) {
            const QImage before = pagePicture(*form, Pages[index]);
            int ticks = 0;
            QTimer ticker;
            QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
            // A zero timer runs at every serving of the event loop, however
            // quickly the page draws: the drawing serves it at least once.
            ticker.start(0);
            process(*form, Pages[index]);
            ticker.stop();
            QVERIFY(middleBandChange(before, pagePicture(*form, Pages[index])) > 0.2);
            if (!Pages[index].threaded)
                QVERIFY2(ticks > 0, "no timer ran while the page drew");
            if (!shots.isEmpty())
                form->grab().save(QDir(shots).filePath(
                    QStringLiteral("ravlodemo-level200-%1.png")
                        .arg(Pages[index].threaded ? "threaded" : "nonthreaded")));
        }
    }

    // A close while the render's decode is held waits: the window stays
    // until the render has ended, takes no further report and no picture.
    void closingWaitsForRunningRenders() {
        const QString recording = gatedRecording();
        auto form = std::make_unique<TForm1>();
        form->Edit1->setText(recording);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        DecodeGate gate(recording);
        const QImage before = pagePicture(*form, Pages[0]);
        bool closeAsked = false;
        QStringList* captions = watchCaptions(*form);
        // Closed from inside the first progress report; the decode's next
        // block then waits for the test.
        QObject::connect(form.get(), &QWidget::windowTitleChanged, form.get(), [&] {
            if (!closeAsked) {
                closeAsked = true;
                gate.Hold();
                form->close();
            }
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(gate.Waiting(), RenderTimeout);
        QVERIFY(closeAsked);
        QVERIFY(form->isVisible()); // still rendering: the window waits
        QVERIFY(!form->isEnabled());
        QVERIFY(form->Busy());
        gate.Release();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), RenderTimeout);
        QVERIFY(!form->Busy());
        QCOMPARE(captions->size(), 1);                  // no report after the close
        QCOMPARE(pagePicture(*form, Pages[0]), before); // no hand-back
    }

    // Whether the window can go while a render has reported and not yet
    // handed its picture back: closed from inside the first report of each
    // stage and from the last one, just before the hand-back. A report runs
    // while the render waits for it, so what the close did is read there.
    // The window stays until the render has ended, and takes no picture.
    void aCloseDuringAnyReportWaitsForTheRender_data() {
        QTest::addColumn<QString>("caption");
        QTest::newRow("first sampling report") << "Sampling ";
        QTest::newRow("first drawing report") << "Drawing ";
        QTest::newRow("last report") << "Drawing 100%";
    }

    void aCloseDuringAnyReportWaitsForTheRender() {
        QFETCH(QString, caption);
        auto form = shownForm(freshSample());
        const QImage before = pagePicture(*form, Pages[0]);
        QStringList* captions = watchCaptions(*form);
        qsizetype reportsAtClose = -1;
        bool stayedAtClose = false;
        QObject::connect(form.get(), &QWidget::windowTitleChanged, form.get(),
                         [&](const QString& title) {
                             if (reportsAtClose >= 0 || !title.startsWith(caption))
                                 return;
                             form->close();
                             reportsAtClose = captions->size();
                             stayedAtClose = form->isVisible() && form->Busy();
                         });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Busy(), RenderTimeout);
        QVERIFY2(reportsAtClose > 0, qPrintable(captions->join(QLatin1Char('|'))));
        QVERIFY(stayedAtClose);
        QTRY_VERIFY(!form->isVisible());
        QCOMPARE(captions->size(), reportsAtClose);
        QCOMPARE(pagePicture(*form, Pages[0]), before);
    }

    // A non-threaded render serves the event loop; a close that arrives
    // meanwhile waits for it to return.
    void closingDuringANonThreadedRender() {
        auto form = shownForm(freshSample());
        const QImage before = pagePicture(*form, Pages[1]);
        bool closedDuringRender = false;
        QTimer::singleShot(0, form.get(), [&] {
            closedDuringRender = form->Busy();
            form->close();
        });
        QTest::mouseClick(form->Button8, Qt::LeftButton);
        QVERIFY(closedDuringRender);
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(middleBandChange(before, pagePicture(*form, Pages[1])) > 0.2);
    }

    // Not a check: with RAVLODEMO_SCREENSHOTS set to a folder, the window
    // after "Process" on a 32-bit page and on a device-bitmap page.
    void screenshots() {
        const QString folder = qEnvironmentVariable("RAVLODEMO_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("RAVLODEMO_SCREENSHOTS not set");
        auto form = shownForm(freshSample(QStringLiteral("ravlo-demo.mp3")));
        process(*form, Pages[0]);
        QTRY_VERIFY(form->grab().save(folder + QStringLiteral("/ravlodemo-bitmap32.png")));
        process(*form, Pages[2]);
        QVERIFY(form->grab().save(folder + QStringLiteral("/ravlodemo-bitmap.png")));
        form->resize(form->minimumSize());
        QTest::qWait(50);
        QVERIFY(form->grab().save(folder + QStringLiteral("/ravlodemo-minimum.png")));
    }
};

// The class is visible only in this source file, so the caller gets it as a QObject and owns it.
std::unique_ptr<QObject> makeRenderPagesTest() {
    return std::make_unique<RenderPagesTest>();
}

#include "RenderPagesTest.moc"
