// SPDX-License-Identifier: MIT
//
// The window itself: its controls, image controls, start-up, the files it
// finds, "Select...", help and the caption's numbers.

#include "DemoFiles.h"
#include "DemoTestSupport.h"
#include "MainForm.h"
#include "audio/bass.h"
#include "dialogs/QuilletDialogsDefs.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "qtplatform/Image32Control.h"
#include "qtplatform/ImageControl.h"
#include "renderer/BASSSampler.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <memory>

using namespace ravlo::demotest;

// Stands in for the desktop while a test opens links. QDesktopServices calls its handler by method
// name through the meta-object, so the class needs Q_OBJECT and open must stay a slot that takes
// one QUrl.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Holds one entry per opened URL in order of arrival. Duplicates are kept, so opening the same
    // file twice counts as two.
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// Qt Test finds the private slots through the meta-object and runs each as a test of its own,
// except captionNumbers_data, which only supplies the rows for captionNumbers. Several tests
// change state that belongs to the whole process, such as the current folder, an environment
// variable or the URL handler, and have to put it back for the tests that follow.
class WindowTest : public DemoFixture {
    Q_OBJECT

private slots:
    // Builds the form without showing it and looks its controls up by object name and class, so
    // renaming a control fails here just as a changed caption does.
    void controlsCarryTheirNamesAndInitialValues() {
        TForm1 form;
        QCOMPARE(form.windowTitle(), QStringLiteral("TRavlo Demo"));
        QCOMPARE(form.size(), QSize(628, 572));
        QCOMPARE(form.minimumSize(), QSize(550, 400));
        const std::pair<const char*, const char*> texts[] = {
            {"Label1", "Filename:"}, {"Label2", "Antialiasing level:"},
            {"Label3", "Left:"},     {"Label4", "Right:"},
            {"Label5", "AARRGGBB"},
        };
        for (const auto& [name, text] : texts) {
            auto* label = form.findChild<QLabel*>(QString::fromLatin1(name));
            // QVERIFY2 leaves the test function when it fails, so a missing label is reported by
            // name and never dereferenced on the next line.
            QVERIFY2(label != nullptr, name);
            QCOMPARE(label->text().remove(u'&'), QString::fromLatin1(text)); // & marks the Alt key
        }
        // Tests the one flag with & because alignment() may also carry a vertical flag.
        QVERIFY(form.findChild<QLabel*>(QStringLiteral("Label4"))->alignment() & Qt::AlignRight);
        QCOMPARE(form.findChild<QGroupBox*>(QStringLiteral("GroupBox1"))->title(),
                 QStringLiteral(" Options: "));
        QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("Edit2"))->text(),
                 QStringLiteral("FF00FF00"));
        QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("Edit3"))->text(),
                 QStringLiteral("FFFF0000"));
        QVERIFY(form.findChild<QLineEdit*>(QStringLiteral("Edit1")) != nullptr);
        auto* spin = form.findChild<QDoubleSpinBox*>(QStringLiteral("SpinEdit1"));
        QVERIFY(spin != nullptr);
        QCOMPARE(spin->minimum(), 0.0);
        QCOMPARE(spin->maximum(), 1000.0);
        QCOMPARE(spin->value(), 4.0);
        const std::pair<const char*, const char*> buttons[] = {
            {"Button3", "Select..."}, {"Button2", "Exit"},    {"Button1", "Process"},
            {"Button8", "Process"},   {"Button6", "Process"}, {"Button4", "Process"},
            {"Button5", "Clear"},     {"Button7", "Clear"},   {"Button9", "Clear"},
            {"Button10", "Clear"},    {"HelpButton", "Help"},
        };
        for (const auto& [name, text] : buttons) {
            auto* button = form.findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY2(button != nullptr, name);
            QCOMPARE(button->text().remove(u'&'), QString::fromLatin1(text));
        }

        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        QVERIFY(pages != nullptr);
        const std::pair<const char*, const char*> sheets[] = {
            {"TabSheet1", "TBitmap32 (threaded)"},
            {"TabSheet4", "TBitmap32 (non-threaded)"},
            {"TabSheet3", "TBitmap (threaded)"},
            {"TabSheet2", "TBitmap (non-threaded)"},
        };
        // Checked before the loop, since widget(i) returns null for an index past the last page.
        QCOMPARE(pages->count(), 4);
        // One index reads the tabs, the sheets table and Pages, so all three must keep the same
        // order. Index 2, for example, is TabSheet3, the threaded TBitmap page, and that is what
        // Pages[2] means in the other tests.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(pages->widget(i)->objectName(), QString::fromLatin1(sheets[i].first));
            QCOMPARE(pages->tabText(i).remove(u'&'), QString::fromLatin1(sheets[i].second));
            // Each page holds its own Process, Clear and image.
            for (const char* name : {Pages[i].process, Pages[i].clear, Pages[i].image})
                QVERIFY2(pages->widget(i)->findChild<QWidget*>(QString::fromLatin1(name)), name);
        }
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheet3"));
        // findChild matches the class as well as the name: a TImage where a TImage32 belongs gives
        // null and fails.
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

    // At the smallest size the window allows, every page's tab shows its
    // whole caption: no scroll arrows, nothing cut off or elided.
    void allTabCaptionsShowAtTheMinimumSize() {
        auto form = shownForm(QString());
        form->resize(form->minimumSize());
        // A shown window may take its new size only after the event loop has run, so this polls
        // instead of comparing once.
        QTRY_COMPARE(form->size(), QSize(550, 400));
        QTabBar* bar = form->PageControl1->tabBar();
        QTRY_COMPARE(bar->count(), 4);
        // The tab bar keeps its scroll arrows as child buttons even while they are hidden, so
        // their visibility is tested and not their existence.
        for (const QToolButton* arrow : bar->findChildren<QToolButton*>())
            QVERIFY(!arrow->isVisible());
        // The bar can extend beyond the tab widget, so its rectangle is cut to the widget's own,
        // mapped into the bar's coordinates. With the bar at the left edge of a widget 500 wide, x
        // runs from 0 to 499, and a tab reaching 520 fails even if the bar itself is wider.
        const QRect shown = bar->rect().intersected(
            QRect(bar->mapFrom(form->PageControl1, QPoint(0, 0)), form->PageControl1->size()));
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            QVERIFY2(shown.contains(tab), qPrintable(bar->tabText(i)));
            // A tab also needs room around its text, so one no wider than the text alone counts as
            // cut off.
            QVERIFY2(tab.width() > bar->fontMetrics().horizontalAdvance(bar->tabText(i)),
                     qPrintable(bar->tabText(i)));
        }
        // The captions as the user reads them.
        const QImage picture = form->grab().toImage();
        // A grabbed picture is measured in device pixels, so this size holds at a device pixel
        // ratio of 1.
        QCOMPARE(picture.size(), QSize(550, 400));
    }

    // The controls stretch their bitmap over their whole area, pixel for
    // pixel without blending neighbours; a 24-bit device bitmap, whose
    // alpha bytes are 0, still shows opaque.
    void imageControlsShowTheirBitmapsStretched() {
        // The host is the parent of both controls and deletes them when it leaves scope, hence the
        // plain new below.
        QWidget host;
        host.resize(200, 100);
        auto* image32 = new TImage32(&host);
        image32->setGeometry(0, 0, 100, 50);
        auto* image = new TImage(&host);
        image->setGeometry(100, 0, 100, 50);
        // Two pixels stretched over 100 columns give 50 columns each: pixel 0 covers x 0 to 49 and
        // pixel 1 covers x 50 to 99. The checks below read x 49 and x 50, either side of that
        // border, where blending would show first.
        image32->Bitmap().SetSize(2, 1);
        image32->Bitmap().SetPixel(0, 0, 0xFFFF0000);
        image32->Bitmap().SetPixel(1, 0, 0x00000000); // transparent: the face shows
        image32->Changed();
        image->Bitmap().SetSize(2, 1);
        // Pins the format the next lines depend on: the values written have a top byte of 0, so
        // 0x0000FF00 is green with an alpha of 0.
        QCOMPARE(image->Bitmap().PixelFormat(), pf24bit);
        image->Bitmap().ScanLine(0)[0] = 0x0000FF00;
        image->Bitmap().ScanLine(0)[1] = 0x000000FF;
        image->Changed();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        const QImage shown32 = image32->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown32.size(), QSize(100, 50));
        // qRgb sets alpha to 255, so these comparisons cover opacity as well as colour.
        QCOMPARE(shown32.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(shown32.pixel(49, 49), qRgb(255, 0, 0));
        // The expected colour is read from the control's palette because it depends on the style
        // in use.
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

    void startupMessages() {
        // A library of another version: the message, and the program ends
        // before the device is started.
        {
            // The catcher has to exist before the form, because the form's constructor raises the
            // message.
            MessageBoxCatcher catcher;
            // Set only around the constructor, so that the forms built in the later blocks see the
            // library's ordinary version.
            qputenv("LIBBASS_REPORT_VERSION", "02040000");
            TForm1 form;
            qunsetenv("LIBBASS_REPORT_VERSION");
            QCOMPARE(catcher.texts,
                     QStringList{QStringLiteral("BASS version 2.3 was not loaded!")});
            QVERIFY(!form.StartupSucceeded());
            // BASS_GetDevice returns -1 when no device has been initialised, which shows that
            // start-up stopped before BASS_Init.
            QCOMPARE(BASS_GetDevice(), static_cast<DWORD>(-1));
        }
        // No device to start: the message, and start-up goes on.
        {
            // With the device already initialised here, the form's own attempt to start it fails.
            QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr)); // the only device is taken
            MessageBoxCatcher catcher;
            TForm1 form;
            QCOMPARE(catcher.texts,
                     QStringList{QStringLiteral("Cannot start default audio device!")});
            // Unlike a wrong library version, a missing device does not count as a failed start.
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

    // The picture shipped with the program is found when the current
    // folder has none; one in the current folder comes first. A missing
    // picture is reported and the audio library still starts.
    void backgroundPictureLookup() {
        // The current folder belongs to the whole process, so it is remembered here and set back
        // at the end.
        const QString saved = QDir::currentPath();
        QTemporaryDir here;
        // The new folder is empty, so the 640 by 480 picture the first form shows must come from
        // elsewhere.
        QVERIFY(QDir::setCurrent(here.path()));
        {
            TForm1 form;
            QCOMPARE(pagePicture(form, Pages[2]).size(), QSize(640, 480));
        }
        {
            // A 3 by 2 picture cannot be mistaken for the shipped 640 by 480 one, so the size
            // alone tells which file was loaded.
            TBitmap small;
            small.SetSize(3, 2);
            small.SaveToFile(
                QFile::encodeName(here.filePath(QString::fromLatin1(BackgroundPictureName)))
                    .toStdString());
            TForm1 form;
            for (const PageSpec& page : Pages)
                QCOMPARE(pagePicture(form, page).size(), QSize(3, 2));
        }
        {
            const QString shipped = shippedFile(BackgroundPictureName);
            const QString hidden = shipped + QStringLiteral(".hidden");
            // Both places must be without the picture: the copy in the current folder is deleted,
            // and the shipped file is only renamed so that it can return.
            QVERIFY(QFile::remove(here.filePath(QString::fromLatin1(BackgroundPictureName))));
            QVERIFY(QFile::rename(shipped, hidden));
            MessageBoxCatcher catcher;
            auto form = std::make_unique<TForm1>();
            // The shipped file gets its name back before any check that could leave the function
            // early.
            QFile::rename(hidden, shipped);
            // One message in all, although four pages wanted the picture.
            QCOMPARE(catcher.texts.size(), 1);
            QVERIFY2(catcher.texts[0].contains(QString::fromLatin1(BackgroundPictureName)),
                     qPrintable(catcher.texts[0]));
            QVERIFY(form->StartupSucceeded());
            QVERIFY(BassLoaded);
            // Clear reports the missing file too and keeps the page as it is.
            QVERIFY(QFile::rename(shipped, hidden));
            // The file has to be missing again during the click, because Clear looks for it at
            // that moment. The message count then goes from 1 to 2.
            QTest::mouseClick(form->Button9, Qt::LeftButton);
            QFile::rename(hidden, shipped);
            QCOMPARE(catcher.texts.size(), 2);
            QVERIFY(pagePicture(*form, Pages[2]).isNull());

            // An empty 32-bit threaded page is sized to its image and
            // cleared black; the waveform is drawn on that.
            form->Edit1->setText(freshSample());
            // Shown before processing, because the expected picture size is that of the laid-out
            // image control.
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            process(*form, Pages[0]);
            const QImage drawn = pagePicture(*form, Pages[0]);
            QCOMPARE(drawn.size(), form->ImageAudio->size());
            // Only more than half of the top row has to be black, for example over 300 of 600
            // pixels, which leaves room for waveform peaks that reach the top.
            QVERIFY(rowShare(drawn, 0, qRgb(0, 0, 0)) > 0.5);
        }
        // Must come before the temporary folder is deleted at the end of the function, or the
        // process would be left in a folder that no longer exists.
        QDir::setCurrent(saved);
    }

    // "Select..." offers the file-name box's text to the dialog library's
    // file dialog and takes back what the user chose; a cancel keeps it.
    void selectButtonChoosesAFile() {
        const QString chosen = freshSample(QStringLiteral("chosen.mp3"));
        auto form = shownForm(QDir(scratch_.path()).filePath(QStringLiteral("typed.mp3")));
        QString offered;
        {
            // The click below returns only after the dialog has closed, so the code that operates
            // the dialog is set up first.
            FileDialogDriver driver([&](QFileDialog& dialog) {
                // Read before anything in the dialog is changed. The box shows only the file name,
                // although Edit1 holds the whole path.
                offered = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                dialog.setDirectory(QFileInfo(chosen).absolutePath());
                // QFileDialog prefers rows selected in its list to the typed name, so a leftover
                // selection would win over the text set next. The object names used here belong to
                // Qt's own dialog, not to a native one.
                dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"))
                    ->selectionModel()
                    ->clearSelection();
                dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                    ->setText(QFileInfo(chosen).fileName());
                // QFileDialog declares accept() protected while QDialog has it public. The call is
                // virtual, so QFileDialog's version still runs.
                static_cast<QDialog&>(dialog).accept();
            });
            QTest::mouseClick(form->Button3, Qt::LeftButton);
            QVERIFY(driver.acted);
        }
        QCOMPARE(offered, QStringLiteral("typed.mp3"));
        // Canonical paths are compared so that links or a different spelling of the same folder do
        // not matter.
        QCOMPARE(QFileInfo(form->Edit1->text()).canonicalFilePath(),
                 QFileInfo(chosen).canonicalFilePath());
        {
            FileDialogDriver driver([](QFileDialog& dialog) { dialog.reject(); });
            QTest::mouseClick(form->Button3, Qt::LeftButton);
            QVERIFY(driver.acted);
        }
        // After the cancel the box still holds the earlier choice, not the name typed at the
        // start.
        QCOMPARE(QFileInfo(form->Edit1->text()).canonicalFilePath(),
                 QFileInfo(chosen).canonicalFilePath());
    }

    void helpOpensTheReadme() {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        auto form = shownForm(QString());
        form->activateWindow();
        // Qt triggers window shortcuts only in the active window, so F1 has to wait for
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_F1);
        QTest::mouseClick(form->HelpButton, Qt::LeftButton);
        // The handler is a plain pointer to the local catcher, so it is removed before a failing
        // check can end the function and destroy the catcher.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // One URL from F1 and one from the button.
        QCOMPARE(catcher.urls.size(), 2);
        for (const QUrl& url : catcher.urls) {
            QVERIFY(url.toLocalFile().endsWith(QStringLiteral("README.md")));
            QVERIFY(QFile::exists(url.toLocalFile()));
        }
    }

    // A name on the command line is taken as it is; without one the bundled
    // sample is copied into the data folder once and that copy is offered.
    void initialFileName() {
        // The first entry takes the place of the program name, as in argv. The path comes back
        // unchanged even though no such file was made here.
        QCOMPARE(
            fileNameFromArguments({QStringLiteral("RavloDemo"), QStringLiteral("/music/a.mp3")}),
            QStringLiteral("/music/a.mp3"));
        // main points XDG_DATA_HOME at a temporary folder before the application starts, so where
        // that variable is honoured the copy lands there and not in the user's own data.
        const QString copy = fileNameFromArguments({QStringLiteral("RavloDemo")});
        QCOMPARE(QFileInfo(copy).absolutePath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        const QByteArray shipped = fileBytes(shippedFile(BundledSampleName));
        // Without this, an unreadable or empty shipped file would compare equal to an empty copy.
        QVERIFY(!shipped.isEmpty());
        QCOMPARE(fileBytes(copy), shipped);
        {
            // The added bytes make the copy differ from the shipped file, so a second copying
            // would wipe them out and be noticed. The inner scope closes the file, which writes
            // the bytes to disk before they are read back.
            QFile file(copy);
            QVERIFY(file.open(QIODevice::Append));
            file.write("tagged meanwhile");
        }
        QCOMPARE(fileNameFromArguments({QStringLiteral("RavloDemo")}), copy);
        QVERIFY(fileBytes(copy).endsWith("tagged meanwhile"));
    }

    // Qt Test runs captionNumbers once for each row. The rows fix up to 15 significant digits, as
    // in 33.3333333333333, no trailing zeros, and a change to exponent form between 0.0001 and
    // 0.00001, with the exponent unpadded: 1E-5, not 1E-05.
    void captionNumbers_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 100.0 << "100";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("half") << 12.5 << "12.5";
        QTest::newRow("third") << 100.0 / 3 << "33.3333333333333";
        QTest::newRow("smallest fixed") << 0.0001 << "0.0001";
        QTest::newRow("small") << 0.00001 << "1E-5";
        QTest::newRow("tiny") << 0.0000015 << "1.5E-6";
    }

    void captionNumbers() {
        // QFETCH finds a column by the variable's name and checks its type, so both must match the
        // addColumn calls.
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(formatPercent(value), text);
    }
};

// The class is defined in this source file, so main reaches it only through this function. The
// caller owns the object and reads its test names through the meta-object.
std::unique_ptr<QObject> makeWindowTest() {
    return std::make_unique<WindowTest>();
}

#include "WindowTest.moc"
