// Closing the window while renders run: what the window says meanwhile,
// and a second close request that stops the renders sooner.

#include "DemoTestSupport.h"
#include "MainForm.h"
#include "testsupport/AudioFixtures.h"

#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

// Long enough that its decode outlasts everything else the tests below do
// meanwhile; the same recording as the other closing tests, so it is made
// once.
QString longRecording() {
    ravlo::test::AudioRecipe recipe;
    recipe.format = ravlo::test::AudioFormat::WavPcm16;
    recipe.seconds = 900;
    recipe.channels = 1;
    recipe.rate = 22050;
    return QString::fromStdString(ravlo::test::AudioFixture(recipe).string());
}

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
        PaintCounter painted;
        form->StatusLine->installEventFilter(&painted);
        const QString sample = freshSample();
        // From inside the first report of a long decode: a short render
        // starts beside it, and the window is closed. The long one decodes
        // on after the close; the short one ends first.
        bool closeAsked = false;
        // Read at once: the short render may end before the test looks again.
        QString statusAtClose;
        int paintsAtClose = 0;
        QObject::connect(form.get(), &QWidget::windowTitleChanged, form.get(), [&] {
            if (closeAsked)
                return;
            closeAsked = true;
            form->Edit1->setText(sample);
            form->Button6Click();
            form->close();
            statusAtClose = form->StatusLine->text();
            paintsAtClose = painted.paints;
        });
        form->Edit1->setText(longRecording());
        form->Button1Click();
        QTRY_VERIFY_WITH_TIMEOUT(closeAsked, RenderTimeout);
        const QString caption = form->windowTitle();
        QVERIFY2(caption.startsWith(QStringLiteral("Sampling ")), qPrintable(caption));
        QVERIFY(form->isVisible());
        QCOMPARE(statusAtClose, closingStatus(2, false));
        QTRY_COMPARE_WITH_TIMEOUT(form->StatusLine->text(), closingStatus(1, false), RenderTimeout);
        QVERIFY(form->isVisible());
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

        // Asked again, the long decode stops where it is.
        form->close();
        QCOMPARE(form->StatusLine->text(), closingStatus(1, true));
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), RenderTimeout);
        QVERIFY(!form->Busy());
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
};

std::unique_ptr<QObject> makeClosingTest() {
    return std::make_unique<ClosingTest>();
}

#include "ClosingTest.moc"
