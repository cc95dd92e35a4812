// SPDX-License-Identifier: MIT

#include "WindowStacking.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QWidget>
#include <algorithm>

bool StayOnTopWindowShown(const QWidget* except) {
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window != except && window->isVisible() &&
            window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            return true;
        }
    }
    return false;
}

void KeepAboveStayOnTop(QWidget& window) {
    if (StayOnTopWindowShown(&window)) {
        window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
}

namespace {

QRect availableArea(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen == nullptr ? QRect() : screen->availableGeometry();
}

// Before a window is shown its frame is a guess, and window managers differ
// in how they place a window whose frame they have not drawn yet. Once the
// frame is known, the window is fitted once more, then this goes.
class TFrameRefit final : public QObject {
public:
    explicit TFrameRefit(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool placed = event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                            event->type() == QEvent::Show;
        if (watched == &window_ && placed && window_.isVisible() &&
            window_.frameGeometry() != window_.geometry()) {
            window_.removeEventFilter(this);
            deleteLater();
            FitIntoArea(window_, availableArea(window_));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& window_;
};

} // namespace

void FitIntoAvailableScreen(QWidget& window) {
    FitIntoArea(window, availableArea(window));
    if (!window.isVisible()) {
        new TFrameRefit(window);
    }
}

void FitIntoArea(QWidget& window, const QRect& available) {
    if (available.isEmpty()) {
        return;
    }
    // Before the window is first shown there is no frame yet; a title bar
    // and borders of this size are what common window managers draw.
    QMargins frame(4, 28, 4, 4);
    if (window.isVisible() && window.frameGeometry() != window.geometry()) {
        const QRect outer = window.frameGeometry();
        const QRect inner = window.geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    const QSize room = available.marginsRemoved(frame).size();
    if (room.width() <= 0 || room.height() <= 0) {
        return;
    }
    window.setMinimumSize(window.minimumSize().boundedTo(room));
    window.resize(window.size().boundedTo(room));
    const QSize outer = window.size().grownBy(frame);
    QPoint corner = window.isVisible() || window.testAttribute(Qt::WA_Moved)
                        ? window.frameGeometry().topLeft()
                        : available.center() - QPoint(outer.width() / 2, outer.height() / 2);
    corner.setX(std::clamp(corner.x(), available.left(), available.right() + 1 - outer.width()));
    corner.setY(std::clamp(corner.y(), available.top(), available.bottom() + 1 - outer.height()));
    if (window.windowHandle() != nullptr && !window.isVisible() &&
        window.geometry() == window.frameGeometry()) {
        // A native window made before it is shown (its id was asked for)
        // takes the point for its inside, with no frame known yet: its title
        // bar would land above the screen. The inside goes below the frame.
        corner += QPoint(frame.left(), frame.top());
    }
    window.move(corner);
}

QIcon ProgramIcon(const QString& desktopId) {
    if (QIcon::hasThemeIcon(desktopId)) {
        return QIcon::fromTheme(desktopId);
    }
    QIcon icon;
    const QDir hicolor(QCoreApplication::applicationDirPath() +
                       QStringLiteral("/../share/icons/hicolor"));
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const QString png = hicolor.filePath(
            QStringLiteral("%1x%1/apps/%2.png").arg(QString::number(size), desktopId));
        if (QFileInfo(png).isFile()) {
            icon.addFile(png, QSize(size, size));
        }
    }
    return icon;
}
