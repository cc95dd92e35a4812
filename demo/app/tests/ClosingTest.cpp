// SPDX-License-Identifier: MIT
//
// Closing the window while renders run: what the window says meanwhile,
// and a second close request that stops the renders sooner.

#include "DecodeGate.h"
#include "DemoTestSupport.h"
#include "MainForm.h"

#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

using namespace ravlo::demotest;

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

} // namespace

class ClosingTest : public DemoFixture {
    Q_OBJECT

private slots:
    // The status line counts the renders the close waits for; the caption
    // keeps the last report, and the window keeps painting.
    void aWaitingCloseSaysWhatItWaitsFor() {
        // Deleted last: a failed check leaves no window holding the device.
        auto form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QString recording = gatedRecording();
        // Released before the window goes, whatever happens below.
        DecodeGate gate(recording);
        PaintCounter painted;
        form->StatusLine->installEventFilter(&painted);
        const QString sample = freshSample();
        // From inside the first report of the gated decode: its next block
        // waits for the test, a short render starts beside it, and the
        // window is closed. The short one ends first.
        bool closeAsked = false;
        // Read at once: the short render may end before the test looks again.
        QString statusAtClose;
        int paintsAtClose = 0;
        QObject::connect(form.get(), &QWidget::windowTitleChanged, form.get(), [&] {
            if (closeAsked)
                return;
            closeAsked = true;
            gate.Hold();
            form->Edit1->setText(sample);
            form->Button6Click();
            form->close();
            statusAtClose = form->StatusLine->text();
            paintsAtClose = painted.paints;
        });
        form->Edit1->setText(recording);
        form->Button1Click();
        QTRY_VERIFY_WITH_TIMEOUT(gate.Waiting(), RenderTimeout);
        QVERIFY(closeAsked);
        const QString caption = form->windowTitle();
        QVERIFY2(caption.startsWith(QStringLiteral("Sampling ")), qPrintable(caption));
        QVERIFY(form->isVisible());
        QCOMPARE(statusAtClose, closingStatus(2, false));
        QTRY_COMPARE_WITH_TIMEOUT(form->StatusLine->text(), closingStatus(1, false), RenderTimeout);
        QVERIFY(form->isVisible());
        QVERIFY(gate.Waiting());
        QTRY_VERIFY(painted.paints > paintsAtClose);
        QCOMPARE(form->windowTitle(), caption);
        QVERIFY(form->StatusLine->isVisible());
        QCOMPARE(form->StatusLine->toolTip(), closingStatus(1, false));
        // Readable although the window is disabled.
        QVERIFY(!form->isEnabled());
        QCOMPARE(form->StatusLine->palette().color(QPalette::Disabled, QPalette::WindowText),
                 form->StatusLine->palette().color(QPalette::Active, QPalette::WindowText));
        const QString shots = qEnvironmentVariable("RAVLODEMO_SCREENSHOTS");
        if (!shots.isEmpty())
            QVERIFY(
                form->grab().save(QDir(shots).filePath(QStringLiteral("ravlodemo-closing.png"))));

        // Asked again, the gated decode stops where it is once let go.
        form->close();
        QCOMPARE(form->StatusLine->text(), closingStatus(1, true));
        QVERIFY(form->isVisible());
        gate.Release();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), RenderTimeout);
        QVERIFY(!form->Busy());
        QVERIFY(!gate.Decoding());
        QCOMPARE(form->windowTitle(), caption);
    }

    void closingStatusTexts_data() {
        QTest::addColumn<int>("renders");
        QTest::addColumn<bool>("stopping");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1 << false
                             << "Closing: waiting for 1 render to end. Close again to stop it now.";
        QTest::newRow("three") << 3 << false
                               << "Closing: waiting for 3 renders to end. Close again to stop "
                                  "them now.";
        QTest::newRow("one stopping") << 1 << true << "Closing: waiting for 1 render to stop.";
        QTest::newRow("two stopping") << 2 << true << "Closing: waiting for 2 renders to stop.";
    }

    void closingStatusTexts() {
        QFETCH(int, renders);
        QFETCH(bool, stopping);
        QFETCH(QString, text);
        QCOMPARE(closingStatus(renders, stopping), text);
    }

    // Closed from inside the first progress report, in the middle of
    // decoding: once, the decode runs on and its samples are stored; twice,
    // it stops there and the file stays as it was. Neither hands a picture
    // back or reports again.
    void aSecondCloseStopsDecoding_data() {
        QTest::addColumn<int>("closes");
        QTest::addColumn<bool>("stored");
        QTest::newRow("closed once") << 1 << true;
        QTest::newRow("closed twice") << 2 << false;
    }

    void aSecondCloseStopsDecoding() {
        QFETCH(int, closes);
        QFETCH(bool, stored);
        const QString sample = freshSample();
        const QByteArray untouched = fileBytes(sample);
        auto owner = std::make_unique<TForm1>();
        TForm1* form = owner.get();
        form->Edit1->setText(sample);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QImage before = pagePicture(*form, Pages[0]);
        QStringList* captions = watchCaptions(*form);
        bool closeAsked = false;
        QObject::connect(form, &QWidget::windowTitleChanged, form, [&] {
            if (closeAsked)
                return;
            closeAsked = true;
            for (int i = 0; i < closes; ++i)
                form->close();
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTRY_VERIFY(closeAsked);
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), RenderTimeout);
        QCOMPARE(captions->size(), 1);
        QVERIFY2(captions->first().startsWith(QStringLiteral("Sampling ")),
                 qPrintable(captions->first()));
        QCOMPARE(form->windowTitle(), captions->first());
        QCOMPARE(pagePicture(*form, Pages[0]), before);
        QCOMPARE(hasSampleFrame(sample), stored);
        if (!stored)
            QCOMPARE(fileBytes(sample), untouched);
    }

    // A non-threaded render serves the event loop from inside its decode,
    // so the closes arrive there: once, it runs on and stores its samples;
    // twice, it stops in the middle of decoding, storing and drawing
    // nothing.
    void aSecondCloseStopsANonThreadedDecode_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("closes");
        QTest::addColumn<bool>("stored");
        QTest::newRow("TBitmap32 closed once") << 1 << 1 << true;
        QTest::newRow("TBitmap32 closed twice") << 1 << 2 << false;
        QTest::newRow("TBitmap closed once") << 3 << 1 << true;
        QTest::newRow("TBitmap closed twice") << 3 << 2 << false;
    }

    void aSecondCloseStopsANonThreadedDecode() {
        QFETCH(int, page);
        QFETCH(int, closes);
        QFETCH(bool, stored);
        const QString sample = freshSample();
        const QByteArray untouched = fileBytes(sample);
        auto form = shownForm(sample);
        DecodeGate gate(sample);
        const QImage before = pagePicture(*form, Pages[page]);
        bool decodingAtClose = false;
        // Posted from the decode's first block: the render's next serving of
        // the event loop delivers it, in the middle of decoding.
        gate.AtFirstBlock([&] {
            QMetaObject::invokeMethod(
                form.get(),
                [&] {
                    decodingAtClose = gate.Decoding() && form->Busy();
                    for (int i = 0; i < closes; ++i)
                        form->close();
                },
                Qt::QueuedConnection);
        });
        auto* button = form->findChild<QPushButton*>(QString::fromLatin1(Pages[page].process));
        form->PageControl1->setCurrentWidget(button->parentWidget()->parentWidget());
        QTest::mouseClick(button, Qt::LeftButton); // returns with the render
        QVERIFY(decodingAtClose);
        QVERIFY(!gate.Decoding());
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), RenderTimeout);
        QCOMPARE(hasSampleFrame(sample), stored);
        if (stored) {
            QVERIFY(middleBandChange(before, pagePicture(*form, Pages[page])) > 0.2);
        } else {
            QCOMPARE(fileBytes(sample), untouched);
            QCOMPARE(pagePicture(*form, Pages[page]), before);
        }
    }
};

std::unique_ptr<QObject> makeClosingTest() {
    return std::make_unique<ClosingTest>();
}

#include "ClosingTest.moc"
