// SPDX-License-Identifier: MIT
//
// RavloDemo's window as a person meets it: Alt keys and screen readers,
// Enter on buttons, a level with a fraction, captions whole in another
// style, face and palette, a scaled screen, and messages where a failure
// used to be silent.

#include "MainForm.h"
#include "qtplatform/MainThreadHooks.h"
#include "qtplatform/WindowStacking.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

namespace {

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face == nullptr ? QString() : face->text(QAccessible::Name);
}

QChar mnemonicOf(const QString& text) {
    const qsizetype at = text.indexOf(u'&');
    return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toUpper() : QChar();
}

// Sets an environment variable for one scope.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~TScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

// The style, face and palette of the whole program for one scope.
class TScopedLook {
public:
    TScopedLook(const QString& style, double points, const QPalette& palette)
        : style_(QApplication::style()->name()), font_(QApplication::font()),
          palette_(QApplication::palette()) {
        QApplication::setStyle(QStyleFactory::create(style));
        QFont face = QApplication::font();
        face.setPointSizeF(points);
        QApplication::setFont(face);
        QApplication::setPalette(palette);
    }
    ~TScopedLook() {
        QApplication::setStyle(QStyleFactory::create(style_));
        QApplication::setFont(font_);
        QApplication::setPalette(palette_);
    }
    TScopedLook(const TScopedLook&) = delete;
    TScopedLook& operator=(const TScopedLook&) = delete;

private:
    QString style_;
    QFont font_;
    QPalette palette_;
};

QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    dark.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xd6));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

// Each caption, label and tab shows its whole text in the face it is drawn
// with; the tab bar needs no scroll arrows. An empty text when all is whole.
QString cutCaption(TForm1& form) {
    for (QLabel* label : form.findChildren<QLabel*>()) {
        if (label->isVisible() && label != form.StatusLine &&
            label->width() < label->sizeHint().width())
            return label->objectName();
    }
    for (QPushButton* button : form.findChildren<QPushButton*>()) {
        const QString text = QString(button->text()).remove(u'&');
        if (button->isVisible() && button->width() < button->fontMetrics().horizontalAdvance(text))
            return button->objectName();
    }
    for (QGroupBox* group : form.findChildren<QGroupBox*>()) {
        if (group->isVisible() &&
            group->width() < group->fontMetrics().horizontalAdvance(group->title()))
            return group->objectName();
    }
    QTabBar* bar = form.PageControl1->tabBar();
    for (const QToolButton* arrow : bar->findChildren<QToolButton*>()) {
        if (arrow->isVisible())
            return QStringLiteral("tab scroll arrows");
    }
    const QRect shown = bar->rect().intersected(
        QRect(bar->mapFrom(form.PageControl1, QPoint(0, 0)), form.PageControl1->size()));
    for (int i = 0; i < bar->count(); ++i) {
        const QString text = bar->tabText(i).remove(u'&');
        const QRect tab = bar->tabRect(i);
        if (!shown.contains(tab) || tab.width() <= bar->fontMetrics().horizontalAdvance(text))
            return text;
    }
    return {};
}

} // namespace

class TDemoAccessTest : public QObject {
    Q_OBJECT

private slots:
    // The level is a number with a fraction: typed, it is taken whole.
    void levelTakesAFraction() {
        TForm1 form;
        QCOMPARE(form.SpinEdit1->text(), QStringLiteral("4"));
        auto* typed = form.SpinEdit1->findChild<QLineEdit*>();
        QVERIFY(typed != nullptr);
        typed->selectAll();
        QTest::keyClicks(typed, QStringLiteral("1.5"));
        form.SpinEdit1->interpretText();
        QCOMPARE(form.SpinEdit1->value(), 1.5);
        QCOMPARE(form.SpinEdit1->text(), QStringLiteral("1.5"));
        form.SpinEdit1->setValue(1000);
        QCOMPARE(form.SpinEdit1->text(), QStringLiteral("1000"));
    }

    // Every control a person reaches has the name of its label, Tab reaches
    // every button, the Alt keys of what is shown are unique, and Enter
    // presses the focused button.
    void keyboardAndScreenReaders() {
        auto form = shown();
        const std::pair<QWidget*, const char*> named[] = {
            {form->Edit1, "Filename"},
            {form->SpinEdit1, "Antialiasing level"},
            {form->Edit2, "Left"},
            {form->Edit3, "Right"},
        };
        for (const auto& [control, name] : named)
            QCOMPARE(accessibleName(control), QString::fromLatin1(name));
        QList<QWidget*> controls;
        for (QWidget* widget : form->findChildren<QWidget*>()) {
            if (widget->isVisible() && widget->focusPolicy() & Qt::TabFocus) {
                // A spin box's text box: Tab lands on the spin box.
                if (!qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
                    controls << widget;
                QVERIFY2(!accessibleName(widget).trimmed().isEmpty(),
                         qPrintable(widget->objectName()));
            }
        }
        for (QPushButton* button : form->findChildren<QPushButton*>())
            QVERIFY2(!button->isVisible() || controls.contains(button),
                     qPrintable(button->objectName()));

        QSet<QChar> keys;
        const auto addKey = [&keys](const QString& text) {
            const QChar key = mnemonicOf(text);
            QVERIFY2(!key.isNull(), qPrintable(text));
            QVERIFY2(!keys.contains(key), qPrintable(text));
            keys.insert(key);
        };
        for (QWidget* widget : form->findChildren<QWidget*>()) {
            if (!widget->isVisible())
                continue;
            if (auto* button = qobject_cast<QPushButton*>(widget))
                addKey(button->text());
            else if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy())
                addKey(label->text());
        }
        for (int i = 0; i < form->PageControl1->count(); ++i)
            addKey(form->PageControl1->tabText(i));

        form->Edit1->setFocus();
        QTRY_VERIFY(form->Edit1->hasFocus());
        QSet<QWidget*> reached;
        for (int press = 0; press < 2 * controls.size(); ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.insert(QApplication::focusWidget());
        }
        for (QWidget* control : controls) {
            QWidget* target = control->focusProxy() != nullptr ? control->focusProxy() : control;
            QVERIFY2(reached.contains(target), qPrintable(control->objectName()));
        }

        QTest::keyClick(form.get(), Qt::Key_A, Qt::AltModifier);
        QVERIFY(form->SpinEdit1->hasFocus());
        QTest::keyClick(form.get(), Qt::Key_R, Qt::AltModifier);
        QVERIFY(form->Edit3->hasFocus());
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            form->Button9->setFocus(); // "Clear" on the page shown at start
            QTRY_VERIFY(form->Button9->hasFocus());
            QSignalSpy clicked(form->Button9, &QPushButton::clicked);
            QTest::keyClick(form->Button9, key);
            QCOMPARE(clicked.count(), 1);
        }
    }

    // Fusion with a 12-point face and a dark palette, as a desktop's theme
    // may set them: every caption whole at the first and the smallest size.
    void captionsWholeUnderAnotherLook() {
        TScopedLook look(QStringLiteral("Fusion"), 12, darkPalette());
        auto form = shown();
        QCOMPARE(cutCaption(*form), QString());
        const QByteArray screenshot = qgetenv("DEMO_SCREENSHOT");
        if (!screenshot.isEmpty())
            QVERIFY(form->grab().save(QString::fromLocal8Bit(screenshot)));
        form->resize(form->minimumSize());
        QTRY_COMPARE(form->size(), form->minimumSize());
        QCOMPARE(cutCaption(*form), QString());
        for (const int page : {0, 1, 3}) {
            form->PageControl1->setCurrentIndex(page);
            QCOMPARE(cutCaption(*form), QString());
        }
    }

    // A 1280 x 900 screen at scale factor 2 leaves 640 x 450: the window
    // fits into it with its bottom row, Help and Exit included.
    void fitsAScaledScreen() {
        TForm1 form;
        const QRect available(0, 0, 640, 450);
        FitIntoArea(form, available);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(available.contains(form.geometry()));
        for (QPushButton* button : {form.HelpButton, form.Button2, form.Button3, form.Button6}) {
            const QRect place(button->mapTo(&form, QPoint(0, 0)), button->size());
            QVERIFY2(form.rect().contains(place), qPrintable(button->objectName()));
        }
    }

    // Help with no program to show the page says so in the window.
    void helpWithoutAViewer() {
        auto form = shown();
        QTemporaryDir empty;
        {
            TScopedEnv path("PATH", QFile::encodeName(empty.path()));
            form->ShowHelp();
        }
        QVERIFY2(form->StatusLine->text().contains(QStringLiteral("xdg-utils")),
                 qPrintable(form->StatusLine->text()));
    }

    // "Select..." without the dialog library says why nothing opens.
    void selectWithoutTheLibrary() {
        TScopedEnv library("QUILLETDIALOGS_PATH", "/nonexistent/libQuilletDialogs.so");
        auto form = shown();
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        QVERIFY2(form->StatusLine->text().contains(QStringLiteral("dialog library")),
                 qPrintable(form->StatusLine->text()));
    }

    // A start-up error box carries the program's name and sits in the middle
    // of where the window opens.
    void startupBoxNamedAndCentred() {
        QString title;
        QPoint middle;
        QTimer catcher;
        catcher.setInterval(10);
        connect(&catcher, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                middle = box->frameGeometry().center();
                box->done(QMessageBox::Ok);
            }
        });
        catcher.start();
        TScopedEnv version("LIBBASS_REPORT_VERSION", "02040000");
        TForm1 form;
        QVERIFY(!form.StartupSucceeded());
        QCOMPARE(title, QStringLiteral("RavloDemo"));
        const QPoint expected = form.screen()->availableGeometry().center();
        QVERIFY2((middle - expected).manhattanLength() <= 40,
                 qPrintable(QStringLiteral("%1,%2").arg(middle.x()).arg(middle.y())));
    }

    void windowIcon() {
        const QString drawn = QCoreApplication::applicationDirPath() +
                              QStringLiteral("/../share/icons/hicolor/48x48/apps/"
                                             "org.ravlo.RavloDemo.png");
        if (!QIcon::hasThemeIcon(QStringLiteral("org.ravlo.RavloDemo")) && !QFile::exists(drawn))
            QSKIP("neither an installed nor a drawn icon in this build");
        TForm1 form;
        QVERIFY(!form.windowIcon().isNull());
    }

private:
    static std::unique_ptr<TForm1> shown() {
        auto form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the window did not become active");
        return form;
    }
};

int main(int argc, char** argv) {
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("RavloDemo"));
    TQtMainThreadHooks hooks;
    TDemoAccessTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AccessTest.moc"
