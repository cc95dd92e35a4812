// SPDX-License-Identifier: MIT

#include "Panel.h"

#include <QPainter>

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void TPanel::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TPanel::paintEvent(QPaintEvent* event) {
    // The base class paints the frame first, so the caption lands on top of it.
    QFrame::paintEvent(event);
    if (caption_.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // contentsRect() leaves out the frame's width, so the text is centred inside the border.
    painter.drawText(contentsRect(), Qt::AlignCenter, caption_);
}
