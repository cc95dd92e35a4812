// SPDX-License-Identifier: MIT
//
// Files dropped onto the window, as synthetic drag-and-drop events: the
// first local file goes into the file box and nothing else changes.

#include "DemoTestSupport.h"
#include "MainForm.h"

#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <memory>

using namespace ravlo::demotest;

namespace {

// Everything a drop must leave alone.
struct FormState {
    // Holds the two colour boxes; the file box and the status line are left out because a drop is
    // expected to change them.
    QStringList texts;
    int level;
    int page;
    QString caption;
    // One picture per entry of Pages, in that order, so the comparison also catches a drop that
    // draws on a page.
    QList<QImage> pictures;

    explicit FormState(TForm1& form)
        : texts{form.Edit2->text(), form.Edit3->text()}, level(form.SpinEdit1->value()),
          page(form.PageControl1->currentIndex()), caption(form.windowTitle()) {
        for (const PageSpec& onePage : Pages)
            pictures << pagePicture(form, onePage);
    }
    bool operator==(const FormState&) const = default;
};

} // namespace

// Sends drag events straight to a widget, with no mouse involved. Each table row goes through the
// same steps: build the URLs, record the window's state, send an enter and a drop, then compare
// the file box, the status line and the recorded state. The last test sends text alone and expects
// the window to leave both events unused.
class DropTest : public DemoFixture {
    Q_OBJECT

private slots:
    // Urls: "file:" plus a name is a file (or, ending in '/', a folder) in
    // the scratch folder; anything else is taken as it is.
    void aDroppedFileGoesIntoTheFileBox_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("status");
        QTest::newRow("a file onto the window")
            << "Form1" << QStringList{"file:a.mp3"} << "a.mp3" << QString();
        QTest::newRow("a file onto the file box")
            << "Edit1" << QStringList{"file:a.mp3"} << "a.mp3" << QString();
        QTest::newRow("a file onto a colour box")
            << "Edit2" << QStringList{"file:a.mp3"} << "a.mp3" << QString();
        QTest::newRow("a name with blanks and a hash")
            << "Form1" << QStringList{"file:my #1 song.mp3"} << "my #1 song.mp3" << QString();
        // The count in the status includes items that cannot be taken: one remote address and two
        // files make 3.
        QTest::newRow("a remote one, then two files")
            << "Form1" << QStringList{"https://example.org/x.mp3", "file:a.mp3", "file:b.mp3"}
            << "a.mp3"
            << "3 items dropped; the first file is taken.";
        QTest::newRow("a folder, then a file")
            << "Form1" << QStringList{"file:music/", "file:b.mp3"} << "b.mp3"
            << "2 items dropped; the first file is taken.";
        // A single remote address is quoted in the reason; the folder row below gets a general
        // sentence instead.
        QTest::newRow("a remote file")
            << "Form1" << QStringList{"https://example.org/x.mp3"} << QString()
            << "Not taken: https://example.org/x.mp3 is not a file on this computer.";
        QTest::newRow("a remote file onto the file box")
            << "Edit1" << QStringList{"https://example.org/x.mp3"} << QString()
            << "Not taken: https://example.org/x.mp3 is not a file on this computer.";
        QTest::newRow("a folder") << "Form1" << QStringList{"file:music/"} << QString()
                                  << "Not taken: no file on this computer was dropped.";
    }

    void aDroppedFileGoesIntoTheFileBox() {
        QFETCH(QString, target);
        QFETCH(QStringList, urls);
        QFETCH(QString, taken);
        QFETCH(QString, status);
        const QDir scratch(scratch_.path());
        // Only the folder is created. The song names have no file behind them, so a local path is
        // taken here without the file having to exist.
        QVERIFY(scratch.mkpath(QStringLiteral("music")));
        QList<QUrl> dropped;
        // For "file:my #1 song.mp3", mid(5) leaves "my #1 song.mp3"; fromLocalFile keeps the hash
        // as part of the name, where parsing the text as a URL would start a fragment there.
        for (const QString& url : urls)
            dropped << (url.startsWith(QStringLiteral("file:"))
                            ? QUrl::fromLocalFile(scratch.filePath(url.mid(5)))
                            : QUrl(url));
        auto form = shownForm(QStringLiteral("before.mp3"));
        // A leftover message, so an empty expected status proves that the drop cleared it.
        form->ShowStatus(QStringLiteral("an earlier message"));
        const FormState before(*form);
        // findChild looks only below the form, so the form itself needs its own case.
        auto* receiver = target == QLatin1String("Form1") ? static_cast<QWidget*>(form.get())
                                                          : form->findChild<QWidget*>(target);
        QVERIFY(receiver != nullptr);

        QMimeData data;
        data.setUrls(dropped);
        // File managers send the names as text too; a text box must not
        // take them as such.
        data.setText(dropped.front().toString());
        const QPointF centre = QRectF(receiver->rect()).center();
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(receiver, &enter);
        // The enter is accepted even for a remote address or a folder; the refusal comes at the
        // drop, together with its reason in the status line.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &drop);

        QCOMPARE(drop.isAccepted(), !taken.isEmpty());
        QCOMPARE(form->Edit1->text(),
                 taken.isEmpty() ? QStringLiteral("before.mp3") : scratch.filePath(taken));
        QCOMPARE(form->StatusLine->text(), status);
        QVERIFY(FormState(*form) == before);
    }

    // A drag of plain text is not a file: the window leaves it to the box
    // under the mouse, as before.
    void textIsNotTakenForAFile() {
        auto form = shownForm(QStringLiteral("before.mp3"));
        QMimeData data;
        data.setText(QStringLiteral("/some/file.mp3"));
        const QPoint centre = form->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared beforehand, so an accepted flag afterwards could only come from handling the
        // event.
        enter.ignore();
        QApplication::sendEvent(form.get(), &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        drop.ignore();
        QApplication::sendEvent(form.get(), &drop);
        QCOMPARE(form->Edit1->text(), QStringLiteral("before.mp3"));
        QCOMPARE(form->StatusLine->text(), QString());
    }
};

// The caller gets a QObject, whose virtual destructor lets it delete the test without knowing the
// class.
std::unique_ptr<QObject> makeDropTest() {
    return std::make_unique<DropTest>();
}

#include "DropTest.moc"
