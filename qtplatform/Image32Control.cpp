// SPDX-License-Identifier: MIT

#include "qtplatform/Image32Control.h"

#include "platform/graphics/Bitmap32.h"

#include <QImage>
#include <QPainter>

TImage32::TImage32(QWidget* parent) : QWidget(parent), bitmap_(std::make_unique<TBitmap32>()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TImage32::~TImage32() = default;

void TImage32::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const TBitmap32& bitmap = *bitmap_;
    if (bitmap.Empty()) {
        return;
    }
    // AARRGGBB, not premultiplied, is Qt's ARGB32 in native byte order. The
    // image only wraps the pixels; it lives for this paint alone, so a later
    // resize of the bitmap cannot leave it pointing at freed memory.
    const QImage view(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(),
                      bitmap.Height(), static_cast<qsizetype>(bitmap.Width()) * 4,
                      QImage::Format_ARGB32);
    // No smooth-transform hint: Qt then scales nearest-neighbour.
    painter.drawImage(rect(), view);
}
