// RavloDemo's window on the real renderer, audio library and dialog library,
// driven headless through its buttons.

#include "audio/bass.h"
#include "demo/app/DemoFiles.h"
#include "demo/app/MainForm.h"
#include "dialogs/QuilletDialogsDefs.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "qtplatform/Image32Control.h"
#include "qtplatform/ImageControl.h"
#include "qtplatform/MainThreadHooks.h"
#include "renderer/BASSSampler.h"
#include "renderer/tests/support/AudioFixtures.h"
#include "tags/id3v2.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// In milliseconds, as the upper limit of a wait that ends as soon as the form is no longer busy.
constexpr int RenderTimeout = 30000;

// The four pages as the window lays them out: Process, Clear, image.
struct PageSpec {
    const char* process;
    const char* clear;
    const char* image;
    // On a threaded page the click returns while the render may still be running, so process() has
    // to wait for it.
    bool threaded;
    // Must match the class of the image control: pagePicture casts by this flag, and a wrong value
    // would make findChild return null.
    bool bitmap32;
};
// The order is that of the tabs, which the first test checks. Data rows and tests refer to pages
// by index, so a new order here would change what those numbers mean.
constexpr PageSpec Pages[] = {
    {"Button1", "Button5", "ImageAudio", true, true},
    {"Button8", "Button7", "Image321", false, true},
    {"Button6", "Button9", "Image2", true, false},
    {"Button4", "Button10", "Image1", false, false},
};

// The picture a page's bitmap holds, colour only: a device bitmap's alpha
// means nothing on screen.
QImage pagePicture(TForm1& form, const PageSpec& page) {
    QImage picture;
    if (page.bitmap32) {
        auto* image = form.findChild<TImage32*>(QString::fromLatin1(page.image));
        const TBitmap32& bitmap = image->Bitmap();
        // Alpha is carried over unchanged here, unlike in the device-bitmap branch below. Tests
        // that compare pages of both kinds convert to RGB32 first.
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
        // Setting the top byte makes each pixel opaque: 0x0000FF00 becomes 0xFF00FF00, which
        // equals qRgb(0, 255, 0).
        auto* row = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x)
            row[x] = bitmap.ScanLine(y)[x] | 0xFF000000u;
    }
    return picture;
}

// Share of the pixels in the rows around the middle that differ.
double middleBandChange(const QImage& before, const QImage& after) {
    // Start-up can leave a page without a picture, so null is a real input; it counts as wholly
    // changed and never reaches the division.
    if (before.size() != after.size() || before.isNull())
        return 1.0;
    const int h = before.height();
    // Integer division is harmless for small pictures: at height 2, h / 20 is 0 and the band is
    // row 1 alone. The waveform crosses the middle, so a render shows up here even where the
    // sample is quiet.
    const int first = h / 2 - h / 20, last = h / 2 + h / 20;
    int changed = 0, total = 0;
    for (int y = first; y <= last; ++y)
        for (int x = 0; x < before.width(); ++x, ++total)
            changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
    return static_cast<double>(changed) / total;
}

// Share of row y's pixels that are exactly colour.
double rowShare(const QImage& image, int y, QRgb colour) {
    int hits = 0;
    for (int x = 0; x < image.width(); ++x)
        hits += image.pixel(x, y) == colour ? 1 : 0;
    return static_cast<double>(hits) / image.width();
}

QByteArray fileBytes(const QString& path) {
    // A file that cannot be opened gives the same empty result as an empty file; callers that
    // depend on the content check for that themselves.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool hasSampleFrame(const QString& path) {
    Tid3v2tag tag;
    tag.LoadFromFile(QFile::encodeName(path).toStdString(), 0);
    if (!tag.Loaded)
        return false;
    // Frame indices start at 1 and run up to and including FrameCount, so a tag without frames
    // skips the loop and gives false.
    for (std::uint32_t i = 1; i <= tag.FrameIndex.FrameCount; ++i)
        if (tag.FrameIndex.GetFrameID(i) == "SESC")
            return true;
    return false;
}

// Answers every message box that comes up, keeping its text.
class MessageBoxCatcher {
public:
    // A modal box blocks its caller but runs an event loop, and this timer fires inside it. The
    // catcher must therefore be created before the code that may show a box, including a form's
    // constructor.
    MessageBoxCatcher() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Only the active modal widget is answered, so stacked boxes are closed one per tick,
            // from the top down.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start();
    }
    QStringList texts;

private:
    QTimer timer_;
};

// Acts once on the first file dialog that becomes visible.
class FileDialogDriver {
public:
    explicit FileDialogDriver(std::function<void(QFileDialog&)> action)
        : action_(std::move(action)) {
        timer_.setInterval(10);
        // The search covers all widgets and not just the active modal one, and skips dialogs that
        // exist but are not yet shown.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::allWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (dialog != nullptr && dialog->isVisible()) {
                    // Stopped first, so that events handled during the action cannot start it a
                    // second time.
                    timer_.stop();
                    acted = true;
                    action_(*dialog);
                    return;
                }
            }
        });
        timer_.start();
    }
    // Lets a test tell "the dialog was answered" from "no dialog ever came up".
    bool acted = false;

private:
    std::function<void(QFileDialog&)> action_;
    QTimer timer_;
};

// Keeps every caption the window shows.
QStringList* watchCaptions(TForm1& form) {
    // The form owns the list in effect: it is freed when the form is destroyed, so callers neither
    // delete it nor read it after that.
    auto* captions = new QStringList;
    QObject::connect(&form, &QWidget::windowTitleChanged, &form,
                     [captions](const QString& title) { *captions << title; });
    QObject::connect(&form, &QObject::destroyed, [captions] { delete captions; });
    return captions;
}

} // namespace

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name, "open", so it has to stay a slot with exactly that
    // name and a single QUrl argument.
    void open(const QUrl& url) { urls << url; }
};

// Each test builds its own form and takes a fresh sample, so tests share only the scratch folder
// and process-wide state such as the environment, the current folder and the audio device. A test
// that changes one of those has to put it back.
class RavloDemoTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir scratch_;

    // A copy of the bundled sample of its own, so each test starts with an
    // untagged file.
    QString freshSample(const QString& name = QStringLiteral("sample.mp3")) {
        const QString path = QDir(scratch_.path()).filePath(name);
        // Tests reuse the default name, and QFile::copy fails if the target exists; the removal
        // also discards any tag an earlier render wrote.
        QFile::remove(path);
        if (!QFile::copy(QStringLiteral(RAVLO_SOURCE_DIR "/samples/ravlo-demo.mp3"), path))
            qFatal("cannot copy the sample");
        // Permissions are copied along with the content, and rendering has to be able to write its
        // tag into this file.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
        return path;
    }

    // The name is set before the window is shown. A window that is not exposed in time gives just
    // a warning, so the test still runs.
    std::unique_ptr<TForm1> shownForm(const QString& fileName) {
        auto form = std::make_unique<TForm1>();
        form->Edit1->setText(fileName);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("window not exposed");
        return form;
    }

    void process(TForm1& form, const PageSpec& page) {
        // Two parents up from the button is the tab page: first the group, then the page. The page
        // is brought to the front so that the click goes to a visible button.
        form.PageControl1->setCurrentWidget(
            form.findChild<QPushButton*>(QString::fromLatin1(page.process))
                ->parentWidget()
                ->parentWidget());
        QTest::mouseClick(form.findChild<QPushButton*>(QString::fromLatin1(page.process)),
                          Qt::LeftButton);
        // Non-threaded pages have finished when the click returns. On a timeout the macro fails
        // the test but leaves only this function, not the test that called it.
        if (page.threaded)
            QTRY_VERIFY_WITH_TIMEOUT(!form.Busy(), RenderTimeout);
    }

private slots:
    // An invalid folder would have an empty path, and samples would land in the current folder. A
    // failure here keeps the other tests from running.
    void initTestCase() { QVERIFY(scratch_.isValid()); }

    void controlsCarryTheirNamesAndInitialValues() {
        // The form is never shown here, so every value checked comes from its constructor alone.
        TForm1 form;
        QCOMPARE(form.windowTitle(), QStringLiteral("TRavlo Demo"));
        QCOMPARE(form.size(), QSize(628, 572));
        QCOMPARE(form.minimumSize(), QSize(550, 400));
        const std::pair<const char*, const char*> texts[] = {
            {"Label1", "Filename:"}, {"Label2", "Antialiasing level:"},
            {"Label3", "Left:"},     {"Label4", "Right:"},
            {"Label5", "AARRGGBB"},
        };
        // QVERIFY2 names the control that is missing, before its pointer is used for the text.
        for (const auto& [name, text] : texts) {
            auto* label = form.findChild<QLabel*>(QString::fromLatin1(name));
            QVERIFY2(label != nullptr, name);
            QCOMPARE(label->text(), QString::fromLatin1(text));
        }
        QVERIFY(form.findChild<QLabel*>(QStringLiteral("Label4"))->alignment() & Qt::AlignRight);
        QCOMPARE(form.findChild<QGroupBox*>(QStringLiteral("GroupBox1"))->title(),
                 QStringLiteral(" Options: "));
        QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("Edit2"))->text(),
                 QStringLiteral("FF00FF00"));
        QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("Edit3"))->text(),
                 QStringLiteral("FFFF0000"));
        QVERIFY(form.findChild<QLineEdit*>(QStringLiteral("Edit1")) != nullptr);
        auto* spin = form.findChild<QSpinBox*>(QStringLiteral("SpinEdit1"));
        QVERIFY(spin != nullptr);
        QCOMPARE(spin->minimum(), 0);
        QCOMPARE(spin->maximum(), 1000);
        QCOMPARE(spin->value(), 4);
        const std::pair<const char*, const char*> buttons[] = {
            {"Button3", "Select..."}, {"Button2", "Exit"},    {"Button1", "Process"},
            {"Button8", "Process"},   {"Button6", "Process"}, {"Button4", "Process"},
            {"Button5", "Clear"},     {"Button7", "Clear"},   {"Button9", "Clear"},
            {"Button10", "Clear"},    {"HelpButton", "Help"},
        };
        for (const auto& [name, text] : buttons) {
            auto* button = form.findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY2(button != nullptr, name);
            QCOMPARE(button->text(), QString::fromLatin1(text));
        }

        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        QVERIFY(pages != nullptr);
        const std::pair<const char*, const char*> sheets[] = {
            {"TabSheet1", "TBitmap32 (threaded)"},
            {"TabSheet4", "TBitmap32 (non-threaded)"},
            {"TabSheet3", "TBitmap (threaded)"},
            {"TabSheet2", "TBitmap (non-threaded)"},
        };
        QCOMPARE(pages->count(), 4);
        // Ties the order of the tabs to the order of Pages: index i must mean the same page in
        // both, and searching below the page widget proves that the controls sit on that page.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(pages->widget(i)->objectName(), QString::fromLatin1(sheets[i].first));
            QCOMPARE(pages->tabText(i), QString::fromLatin1(sheets[i].second));
            // Each page holds its own Process, Clear and image.
            for (const char* name : {Pages[i].process, Pages[i].clear, Pages[i].image})
                QVERIFY2(pages->widget(i)->findChild<QWidget*>(QString::fromLatin1(name)), name);
        }
        // The window opens on the third tab, Pages[2], so tests that press buttons on other pages
        // have to switch first.
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheet3"));
        QVERIFY(form.findChild<TImage32*>(QStringLiteral("ImageAudio")) != nullptr);
        QVERIFY(form.findChild<TImage32*>(QStringLiteral("Image321")) != nullptr);
        QVERIFY(form.findChild<TImage*>(QStringLiteral("Image2")) != nullptr);
        QVERIFY(form.findChild<TImage*>(QStringLiteral("Image1")) != nullptr);

        auto* dialog = form.findChild<TQuilletDialog*>(QStringLiteral("QuilletDialog"));
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->Edition(), qdeRavloDemo);
        QCOMPARE(dialog->MaxFiles(), 1u);
        QCOMPARE(dialog->FilterIndex(), 0);
        QVERIFY(dialog->Options().Empty());
        QVERIFY(dialog->OptionsEx().Empty());
        QCOMPARE(dialog->DialogGUID(), QStringLiteral("{3609D8D6-C12B-44B2-B353-C8EC7A26C11D}"));
        QVERIFY(dialog->LibraryBound());

        // Start-up loaded the background picture into all four images and
        // bound the audio library.
        for (const PageSpec& page : Pages)
            QCOMPARE(pagePicture(form, page).size(), QSize(640, 480));
        QVERIFY(BassLoaded);
        QVERIFY(form.StartupSucceeded());
    }

    // The controls stretch their bitmap over their whole area, pixel for
    // pixel without blending neighbours; a 24-bit device bitmap, whose
    // alpha bytes are 0, still shows opaque.
    void imageControlsShowTheirBitmapsStretched() {
        QWidget host;
        // The two controls split the host into halves of 100 by 50. A bitmap of 2 by 1 then gives
        // each of its pixels a square of 50 by 50, with the border between columns 49 and 50.
        host.resize(200, 100);
        auto* image32 = new TImage32(&host);
        image32->setGeometry(0, 0, 100, 50);
        auto* image = new TImage(&host);
        image->setGeometry(100, 0, 100, 50);
        image32->Bitmap().SetSize(2, 1);
        image32->Bitmap().SetPixel(0, 0, 0xFFFF0000);
        image32->Bitmap().SetPixel(1, 0, 0x00000000); // transparent: the face shows
        image32->Changed();
        image->Bitmap().SetSize(2, 1);
        QCOMPARE(image->Bitmap().PixelFormat(), pf24bit);
        // Written as 0x00RRGGBB with a zero top byte: green on the left, blue on the right. If
        // that byte were taken as alpha, the face would show through instead.
        image->Bitmap().ScanLine(0)[0] = 0x0000FF00;
        image->Bitmap().ScanLine(0)[1] = 0x000000FF;
        image->Changed();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        // Grabbing renders the control as the user would see it, so this checks the painting and
        // not the bitmap's memory.
        const QImage shown32 = image32->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown32.size(), QSize(100, 50));
        QCOMPARE(shown32.pixel(0, 0), qRgb(255, 0, 0));
        // Columns 49 and 50 touch the border, so any blending between the two bitmap pixels would
        // show here first.
        QCOMPARE(shown32.pixel(49, 49), qRgb(255, 0, 0));
        QCOMPARE(shown32.pixel(50, 0), image32->palette().window().color().rgb());
        const QImage shown = image->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown.pixel(0, 0), qRgb(0, 255, 0));
        QCOMPARE(shown.pixel(49, 49), qRgb(0, 255, 0));
        QCOMPARE(shown.pixel(50, 0), qRgb(0, 0, 255));
        QCOMPARE(shown.pixel(99, 49), qRgb(0, 0, 255));

        // A changed bitmap shows once the change is announced.
        image->Bitmap().ScanLine(0)[0] = 0x00FFFFFF;
        image->Changed();
        QCOMPARE(image->grab().toImage().convertToFormat(QImage::Format_ARGB32).pixel(0, 0),
                 qRgb(255, 255, 255));
    }

    // The index points into Pages. The clear and antialiasing tests reuse these rows, so a row
    // added here runs in all three.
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
        // All four pages are copied, since a render into the wrong page is as much a failure as no
        // render.
        for (const PageSpec& page : Pages)
            before << pagePicture(*form, page);
        auto* view = form->findChild<QWidget*>(QString::fromLatin1(Pages[index].image));
        const QImage shownBefore = view->grab().toImage();

        process(*form, Pages[index]);

        for (int i = 0; i < 4; ++i) {
            // The page drawn on must change by more than a fifth of the band; the others must give
            // exactly 0.0, which means not one differing pixel there.
            const double change = middleBandChange(before[i], pagePicture(*form, Pages[i]));
            if (i == index)
                QVERIFY2(change > 0.2, qPrintable(QString::number(change)));
            else
                QCOMPARE(change, 0.0);
        }
        // The control shows the new picture, not a stale one.
        QVERIFY(middleBandChange(shownBefore, view->grab().toImage()) > 0.2);
        // Progress goes into the caption on threaded pages, and its last report stays there. A
        // non-threaded render leaves the caption as it was.
        if (Pages[index].threaded)
            QVERIFY2(form->windowTitle().endsWith(QStringLiteral("Drawing 100%")),
                     qPrintable(form->windowTitle()));
        else
            QCOMPARE(form->windowTitle(), QStringLiteral("TRavlo Demo"));
        // A device bitmap starts out with 24 bits, as the control test above shows; drawing must
        // leave it with 32.
        if (!Pages[index].bitmap32)
            QCOMPARE(form->findChild<TImage*>(QString::fromLatin1(Pages[index].image))
                         ->Bitmap()
                         .PixelFormat(),
                     pf32bit);
    }

    void clearRestoresOnlyItsPage_data() { processDrawsIntoItsOwnPage_data(); }

    void clearRestoresOnlyItsPage() {
        QFETCH(int, index);
        auto form = shownForm(freshSample());
        // One page serves as the reference for all four, because start-up loads the same picture
        // into each.
        const QImage background = pagePicture(*form, Pages[0]);
        // Every page is drawn on first. Without that, an untouched page would look restored
        // whether or not Clear had reached it.
        for (const PageSpec& page : Pages)
            process(*form, page);
        QTest::mouseClick(form->findChild<QPushButton*>(QString::fromLatin1(Pages[index].clear)),
                          Qt::LeftButton);
        for (int i = 0; i < 4; ++i) {
            // Image equality also takes the format into account, and the pages differ in it:
            // ARGB32 for two, RGB32 for the others. Converting both sides leaves the colours as
            // the only difference.
            const QImage now = pagePicture(*form, Pages[i]).convertToFormat(QImage::Format_RGB32);
            const bool restored = now == background.convertToFormat(QImage::Format_RGB32);
            // Checks both directions at once: the chosen page must equal the background and the
            // other three must not.
            QCOMPARE(restored, i == index);
        }
    }

    void antialiasingZeroBlacksOnlyThreadedPages_data() { processDrawsIntoItsOwnPage_data(); }

    void antialiasingZeroBlacksOnlyThreadedPages() {
        QFETCH(int, index);
        auto form = shownForm(freshSample());
        // Level 0 is what sets the two kinds of page apart here: a threaded one loses the picture
        // behind the waveform, a non-threaded one keeps it.
        form->SpinEdit1->setValue(0);
        const QImage background = pagePicture(*form, Pages[index]);
        process(*form, Pages[index]);
        const QImage after = pagePicture(*form, Pages[index]);
        // Proves that something was drawn at all, before the top row is used to judge the
        // background.
        QVERIFY(middleBandChange(background, after) > 0.2);
        // The sample fades in and out, so the top row is mostly clear of
        // the waveform: black there on a threaded page, the picture otherwise.
        if (Pages[index].threaded) {
            QVERIFY(rowShare(after, 0, qRgb(0, 0, 0)) > 0.5);
        } else {
            // Two conditions, as either could hold by chance: more than half of the row must be
            // unchanged, and less than a tenth of it black. In a row of 640 pixels that means at
            // least 321 unchanged and at most 63 black.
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
        // Each row spoils a single input and leaves the others valid, so that input alone must
        // stop the request. G is the first letter past the hexadecimal digits.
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
        // Taken before any button is pressed, so that even a tag written without drawing would be
        // noticed.
        const QByteArray sampleBytes = fileBytes(sample);
        auto form = shownForm(emptyName ? QString() : sample);
        form->Edit2->setText(left);
        form->Edit3->setText(right);
        QList<QImage> before;
        for (const PageSpec& page : Pages)
            before << pagePicture(*form, page).convertToFormat(QImage::Format_RGB32);
        // One form gets all four requests in turn; no request may leave it busy, or the wait in
        // process() would time out.
        for (const PageSpec& page : Pages)
            process(*form, page);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(pagePicture(*form, Pages[i]).convertToFormat(QImage::Format_RGB32), before[i]);
        // Any progress report would have changed the caption.
        QCOMPARE(form->windowTitle(), QStringLiteral("TRavlo Demo"));
        QCOMPARE(fileBytes(sample), sampleBytes);
    }

    void secondRenderComesFromTheTag() {
        const QString sample = freshSample();
        auto form = shownForm(sample);
        // Watching starts before the first click, since the test depends on the very first
        // caption.
        QStringList* captions = watchCaptions(*form);
        process(*form, Pages[0]);
        // The file has no tag yet, so the first report is about sampling. The render must then
        // have stored its result in the file as a "SESC" frame.
        QVERIFY(captions->first().startsWith(QStringLiteral("Sampling ")));
        QVERIFY(hasSampleFrame(sample));
        const QByteArray tagged = fileBytes(sample);

        captions->clear();
        // The page is cleared between the renders; otherwise the second waveform would be drawn
        // over an identical first one and no change could be seen.
        QTest::mouseClick(form->Button5, Qt::LeftButton);
        const QImage background = pagePicture(*form, Pages[0]);
        process(*form, Pages[0]);
        // Without this check the loop below would pass on an empty list.
        QVERIFY(!captions->isEmpty());
        for (const QString& caption : *captions)
            QVERIFY2(!caption.startsWith(QStringLiteral("Sampling")), qPrintable(caption));
        QCOMPARE(captions->last(), QStringLiteral("Drawing 100%"));
        QVERIFY(middleBandChange(background, pagePicture(*form, Pages[0])) > 0.2);
        // Rendering from the tag must not write the tag again, so the file stays the same to the
        // last byte.
        QCOMPARE(fileBytes(sample), tagged);
    }

    void startupMessages() {
        // A library of another version: the message, and the program ends
        // before the device is started.
        {
            // The catcher comes before the form because the box appears inside the form's
            // constructor, which does not return until it is answered.
            MessageBoxCatcher catcher;
            qputenv("LIBBASS_REPORT_VERSION", "02040000");
            TForm1 form;
            // Unset before the first check: a failing check leaves the function at once, and the
            // setting would then reach every later form.
            qunsetenv("LIBBASS_REPORT_VERSION");
            QCOMPARE(catcher.texts,
                     QStringList{QStringLiteral("BASS version 2.3 was not loaded!")});
            QVERIFY(!form.StartupSucceeded());
            // BASS answers -1 when no device has been initialised, which shows that start-up
            // stopped before that step.
            QCOMPARE(BASS_GetDevice(), static_cast<DWORD>(-1));
        }
        // No device to start: the message, and start-up goes on.
        {
            // Starting the default device here makes the form's own attempt fail, so the error
            // comes from the library itself. This is treated as a warning: StartupSucceeded stays
            // true.
            QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr)); // the only device is taken
            MessageBoxCatcher catcher;
            TForm1 form;
            QCOMPARE(catcher.texts,
                     QStringList{QStringLiteral("Cannot start default audio device!")});
            QVERIFY(form.StartupSucceeded());
            QVERIFY(BassLoaded);
        }
        // Neither message on a normal start.
        {
            MessageBoxCatcher catcher;
            TForm1 form;
            QVERIFY(catcher.texts.isEmpty());
        }
    }

    // The picture shipped beside the program is found when the current
    // folder has none; one in the current folder comes first. A missing
    // picture is reported and the audio library still starts.
    void backgroundPictureLookup() {
        // The current folder belongs to the whole process, so it is kept here and put back at the
        // end for the tests that follow.
        const QString saved = QDir::currentPath();
        QTemporaryDir here;
        QVERIFY(QDir::setCurrent(here.path()));
        {
            // The temporary folder is empty, so a picture of 640 by 480 can only come from beside
            // the program.
            TForm1 form;
            QCOMPARE(pagePicture(form, Pages[2]).size(), QSize(640, 480));
        }
        {
            TBitmap small;
            // A size no other picture here has, so the size alone tells which file was loaded.
            // Nothing needs to be painted into it.
            small.SetSize(3, 2);
            small.SaveToFile(
                QFile::encodeName(here.filePath(QString::fromLatin1(BackgroundPictureName)))
                    .toStdString());
            TForm1 form;
            for (const PageSpec& page : Pages)
                QCOMPARE(pagePicture(form, page).size(), QSize(3, 2));
        }
        {
            const QString shipped = QDir(QCoreApplication::applicationDirPath())
                                        .filePath(QString::fromLatin1(BackgroundPictureName));
            const QString hidden = shipped + QStringLiteral(".hidden");
            // Both places have to be empty: the small picture is deleted for good, the shipped one
            // only renamed so that it can come back.
            QVERIFY(QFile::remove(here.filePath(QString::fromLatin1(BackgroundPictureName))));
            QVERIFY(QFile::rename(shipped, hidden));
            MessageBoxCatcher catcher;
            auto form = std::make_unique<TForm1>();
            // Put back straight after the constructor and before the checks, so a failed check
            // does not leave the picture hidden for other tests.
            QFile::rename(hidden, shipped);
            QCOMPARE(catcher.texts.size(), 1);
            QVERIFY2(catcher.texts[0].contains(QString::fromLatin1(BackgroundPictureName)),
                     qPrintable(catcher.texts[0]));
            QVERIFY(form->StartupSucceeded());
            QVERIFY(BassLoaded);
            // Clear reports the missing file too and keeps the page as it is.
            QVERIFY(QFile::rename(shipped, hidden));
            // The same catcher is still running and answers this box as well, which brings its
            // list to two texts.
            QTest::mouseClick(form->Button9, Qt::LeftButton);
            QFile::rename(hidden, shipped);
            QCOMPARE(catcher.texts.size(), 2);
            // No picture was ever loaded into this form, so the page it keeps is an empty one.
            QVERIFY(pagePicture(*form, Pages[2]).isNull());

            // An empty 32-bit threaded page is sized to its image and
            // cleared black; the waveform is drawn on that.
            form->Edit1->setText(freshSample());
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            process(*form, Pages[0]);
            const QImage drawn = pagePicture(*form, Pages[0]);
            // With no picture to give a size, the bitmap takes that of the control. The form has
            // to be shown before this, so that its layout has settled.
            QCOMPARE(drawn.size(), form->ImageAudio->size());
            QVERIFY(rowShare(drawn, 0, qRgb(0, 0, 0)) > 0.5);
        }
        QDir::setCurrent(saved);
    }

    void closingWaitsForRunningRenders() {
        ravlo::test::FixtureSpec recipe;
        recipe.format = ravlo::test::AudioFormat::WavPcm16;
        // Long enough that decoding is far from over at the first report: 900 s at 22050 mono
        // samples of 2 bytes is 39,690,000 bytes of audio.
        recipe.seconds = 900;
        recipe.channels = 1;
        recipe.rate = 22050;
        const QString longFile = QString::fromStdString(ravlo::test::AudioFixture(recipe).string());
        // Held by plain pointer and deleted at the end, because the form is still examined after
        // it has closed.
        auto* form = new TForm1;
        form->Edit1->setText(longFile);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QImage before = pagePicture(*form, Pages[0]);
        bool closeAsked = false;
        // Connected before the closing handler below. Qt calls handlers in the order they were
        // connected, so the first caption is recorded before the close happens.
        QStringList* captions = watchCaptions(*form);
        // Close from inside the first progress report: the worker is
        // certainly in the middle of decoding then.
        QObject::connect(form, &QWidget::windowTitleChanged, form, [&] {
            // The flag makes this a single close and also tells the test that a first report has
            // arrived.
            if (!closeAsked) {
                closeAsked = true;
                form->close();
            }
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTRY_VERIFY(closeAsked);
        // The close is put off, not carried out: the window stays visible but disabled until the
        // worker has stopped.
        QVERIFY(form->isVisible()); // still rendering: the window waits
        QVERIFY(!form->isEnabled());
        // The form hides by itself once the worker is done, without a second close. The limit is
        // four times the usual one because the file is so long.
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 120000);
        QVERIFY(!form->Busy());
        // The list still holds the one caption that triggered the close, and the page is
        // unchanged: after a close the worker's result is dropped.
        QCOMPARE(captions->size(), 1);                  // no report after the close
        QCOMPARE(pagePicture(*form, Pages[0]), before); // no hand-back
        delete form;
    }

    // A non-threaded render serves the event loop; a close that arrives
    // meanwhile waits for it to return.
    void closingDuringANonThreadedRender() {
        auto* form = new TForm1;
        form->Edit1->setText(freshSample());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QImage before = pagePicture(*form, Pages[1]);
        bool closedDuringRender = false;
        // Queued before the click, so it can only run once something serves the event loop, which
        // here is the render itself. Busy() at that moment proves that the close came in the
        // middle of it.
        QTimer::singleShot(0, form, [&] {
            closedDuringRender = form->Busy();
            form->close();
        });
        QTest::mouseClick(form->Button8, Qt::LeftButton);
        // Checked straight after the click returns: had the render served no events, the flag
        // would still be false.
        QVERIFY(closedDuringRender);
        QTRY_VERIFY(!form->isVisible());
        // Unlike a threaded render, this one runs to its end and its picture is kept, although the
        // window was asked to close meanwhile.
        QVERIFY(middleBandChange(before, pagePicture(*form, Pages[1])) > 0.2);
        delete form;
    }

    // "Select..." offers the file-name box's text to the dialog library's
    // file dialog and takes back what the user chose; a cancel keeps it.
    void selectButtonChoosesAFile() {
        // This file exists, while "typed.mp3" is only a name. The dialog has to offer the typed
        // name all the same.
        const QString chosen = freshSample(QStringLiteral("chosen.mp3"));
        auto form = shownForm(QDir(scratch_.path()).filePath(QStringLiteral("typed.mp3")));
        QString offered;
        {
            // The click below does not return until the dialog closes, so the answer has to be set
            // up first and is given from the driver's timer.
            FileDialogDriver driver([&](QFileDialog& dialog) {
                // These object names belong to the widgets inside Qt's own file dialog; a native
                // system dialog would have no such children.
                offered = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                dialog.setDirectory(QFileInfo(chosen).absolutePath());
                // Clearing the list's selection leaves the name in the text box as the only
                // choice.
                dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"))
                    ->selectionModel()
                    ->clearSelection();
                dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                    ->setText(QFileInfo(chosen).fileName());
                // accept() is protected in QFileDialog but public in QDialog. The cast makes the
                // call possible, and since the function is virtual the file dialog's own version
                // still runs.
                static_cast<QDialog&>(dialog).accept();
            });
            QTest::mouseClick(form->Button3, Qt::LeftButton);
            QVERIFY(driver.acted);
        }
        QCOMPARE(offered, QStringLiteral("typed.mp3"));
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link, which the dialog could spell differently.
        QCOMPARE(QFileInfo(form->Edit1->text()).canonicalFilePath(),
                 QFileInfo(chosen).canonicalFilePath());
        {
            // A driver acts once, so the second dialog needs a new one. Cancelling must leave the
            // name chosen before.
            FileDialogDriver driver([](QFileDialog& dialog) { dialog.reject(); });
            QTest::mouseClick(form->Button3, Qt::LeftButton);
            QVERIFY(driver.acted);
        }
        QCOMPARE(QFileInfo(form->Edit1->text()).canonicalFilePath(),
                 QFileInfo(chosen).canonicalFilePath());
    }

    void helpOpensTheReadme() {
        UrlCatcher catcher;
        // While this handler is set, file addresses go to the catcher and no outside program is
        // opened.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        auto form = shownForm(QString());
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_F1);
        QTest::mouseClick(form->HelpButton, Qt::LeftButton);
        // Removed before the checks, because a failing check returns early and would leave Qt
        // pointing at a destroyed catcher.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // One address from F1 and one from the button, so both ways must work and neither may fire
        // twice.
        QCOMPARE(catcher.urls.size(), 2);
        for (const QUrl& url : catcher.urls) {
            QVERIFY(url.toLocalFile().endsWith(QStringLiteral("README.md")));
            QVERIFY(QFile::exists(url.toLocalFile()));
        }
    }

    // A name on the command line is taken as it is; without one the bundled
    // sample is copied into the data folder once and that copy is offered.
    void initialFileName() {
        // The first entry is the program's own name; the file name is the second. The path need
        // not exist, as it is passed through unchanged.
        QCOMPARE(InitialFileName({QStringLiteral("RavloDemo"), QStringLiteral("/music/a.mp3")}),
                 QStringLiteral("/music/a.mp3"));
        // The data folder lies below the temporary one set up in main, so no copy is there before
        // this call.
        const QString copy = InitialFileName({QStringLiteral("RavloDemo")});
        QCOMPARE(QFileInfo(copy).absolutePath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        const QByteArray shipped =
            fileBytes(QCoreApplication::applicationDirPath() + QStringLiteral("/ravlo-demo.mp3"));
        QVERIFY(!shipped.isEmpty());
        QCOMPARE(fileBytes(copy), shipped);
        {
            // The added text marks the copy as changed by a user. The inner block closes the file,
            // so the bytes are on disk before the next read.
            QFile file(copy);
            QVERIFY(file.open(QIODevice::Append));
            file.write("tagged meanwhile");
        }
        // The second call must find the existing copy and leave it alone; copying again would lose
        // the tag a render has stored there.
        QCOMPARE(InitialFileName({QStringLiteral("RavloDemo")}), copy);
        QVERIFY(fileBytes(copy).endsWith("tagged meanwhile"));
    }

    void captionNumbers_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 100.0 << "100";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("half") << 12.5 << "12.5";
        // Numbers are cut to 15 significant digits: two before the point and thirteen after it.
        QTest::newRow("third") << 100.0 / 3 << "33.3333333333333";
        QTest::newRow("smallest fixed") << 0.0001 << "0.0001";
        // One step below 0.0001 the form changes to an exponent, with a capital E and no padding
        // zero: "1E-5", not "1e-05".
        QTest::newRow("small") << 0.00001 << "1E-5";
        QTest::newRow("tiny") << 0.0000015 << "1.5E-6";
    }

    void captionNumbers() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FormatPercent(value), text);
    }

    // Not a check: with RAVLODEMO_SCREENSHOTS set to a folder, the window
    // after "Process" on a 32-bit page and on a device-bitmap page.
    void screenshots() {
        const QString folder = qEnvironmentVariable("RAVLODEMO_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("RAVLODEMO_SCREENSHOTS not set");
        // The copy carries the sample's real name because the file box is visible in the pictures.
        auto form = shownForm(freshSample(QStringLiteral("ravlo-demo.mp3")));
        process(*form, Pages[0]);
        QTRY_VERIFY(form->grab().save(folder + QStringLiteral("/ravlodemo-bitmap32.png")));
        process(*form, Pages[2]);
        QVERIFY(form->grab().save(folder + QStringLiteral("/ravlodemo-bitmap.png")));
        form->resize(form->minimumSize());
        // Resizing takes effect through events, so the window gets a moment to lay itself out and
        // repaint before the last picture.
        QTest::qWait(50);
        QVERIFY(form->grab().save(folder + QStringLiteral("/ravlodemo-minimum.png")));
    }
};

int main(int argc, char** argv) {
    // The preset sample copy goes into a data folder of the test's own.
    QTemporaryDir dataHome;
    // Set before the application object exists and before any path is looked up, so every later
    // query for the data folder sees it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    QApplication app(argc, argv);
    // The name becomes part of the data folder's path, which the file-name test compares with.
    QCoreApplication::setApplicationName(QStringLiteral("RavloDemo"));
    // Created after the application and before the tests, and destroyed in the reverse order, so
    // the hooks are in place as long as any form exists.
    TQtMainThreadHooks hooks;
    RavloDemoTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RavloDemoTest.moc"
