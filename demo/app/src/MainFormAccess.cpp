// SPDX-License-Identifier: MIT
//
// The window for every person: Alt keys and named boxes for the keyboard
// and screen readers, captions whole in any style and face, error boxes
// where the window is.

#include "MainForm.h"
#include "qtplatform/WindowStacking.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

namespace {

// The window as it was laid out: its first and its smallest size.
constexpr QSize DesignSize(628, 572);
constexpr QSize DesignMinimum(550, 400);
// Tab captions shrink to fit, but stay readable.
constexpr double SmallestTabPoints = 6.0;

QString withoutMnemonic(QString text) {
    text.remove(u'&');
    if (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

} // namespace

void TForm1::giveKeyboardAccess() {
    Label1->setBuddy(Edit1);
    Label2->setBuddy(SpinEdit1);
    Label3->setBuddy(Edit2);
    Label4->setBuddy(Edit3);
    // Named by their labels, not by the group around them, which is all a
    // screen reader finds for a box no label names.
    for (QLabel* label : findChildren<QLabel*>())
        if (QWidget* buddy = label->buddy()) {
            buddy->setAccessibleName(withoutMnemonic(label->text()));
            // The spin box's own text box is what takes the focus.
            for (QLineEdit* inner : buddy->findChildren<QLineEdit*>())
                inner->setAccessibleName(buddy->accessibleName());
        }
    PageControl1->setAccessibleName(QStringLiteral("Render pages"));
    PageControl1->tabBar()->setAccessibleName(QStringLiteral("Render pages"));
    for (QLineEdit* colour : {Edit2, Edit3})
        colour->setAccessibleDescription(QStringLiteral("A colour as AARRGGBB"));
    // Enter presses the focused button, as Space does.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(true);
    setWindowIcon(ProgramIcon(QStringLiteral("org.ravlo.RavloDemo")));
}

void TForm1::fitCaptions() {
    // Every label and button in the user's face: what does not fit the
    // window as it was laid out widens it rather than being cut off.
    QTabBar& bar = *PageControl1->tabBar();
    QFont face = font();
    bar.setFont(face);
    const QMargins margins = layout()->contentsMargins();
    const int labelled = std::max(DesignMinimum.width(), [this] {
        // The tab bar asks for nothing here: it scrolls when too narrow.
        return layout()->totalMinimumSize().width();
    }());
    // All four tabs side by side, no scroll arrows hiding a page: at that
    // smallest width the tab bar's face shrinks in quarter points until they
    // fit. The sizes are the bar's own, in the face it draws with; a few
    // pixels to spare for the frame a style may draw around the bar.
    const int room = labelled - margins.left() - margins.right() - 4;
    while (bar.sizeHint().width() > room && face.pointSizeF() > SmallestTabPoints) {
        face.setPointSizeF(std::max(SmallestTabPoints, face.pointSizeF() - 0.25));
        bar.setFont(face);
    }
    // What does not fit even so widens the window too.
    QSize smallest = DesignMinimum.expandedTo(layout()->totalMinimumSize());
    smallest.setWidth(
        std::max(smallest.width(), bar.sizeHint().width() + margins.left() + margins.right() + 4));
    setMinimumSize(smallest);
    resize(size().expandedTo(smallest).expandedTo(isVisible() ? QSize() : DesignSize));
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitCaptions();
}

void TForm1::showStartupError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("RavloDemo"), text, QMessageBox::Ok,
                    this);
    box.setObjectName(QStringLiteral("StartupErrorBox"));
    // Before the window is shown it has no place of its own yet; it opens in
    // the middle of the screen's free area, so that is where the box goes.
    QPoint middle;
    if (isVisible() || testAttribute(Qt::WA_Moved)) {
        middle = frameGeometry().center();
    } else if (const QScreen* shownOn = screen()) {
        middle = shownOn->availableGeometry().center();
    }
    if (!middle.isNull()) {
        box.adjustSize();
        box.move(middle - QPoint(box.width() / 2, box.height() / 2));
    }
    KeepAboveStayOnTop(box);
    box.exec();
}
