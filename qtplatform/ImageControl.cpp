// SPDX-License-Identifier: MIT

#include "qtplatform/ImageControl.h"

#include "platform/graphics/Bitmap.h"

#include <QPainter>
#include <cstdint>

TImage::TImage(QWidget* parent) : QWidget(parent), bitmap_(std::make_unique<TBitmap>()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TImage::~TImage() = default;

void TImage::Changed() {
    takePicture();
    update();
}

// One conversion per change rather than a wrapper per repaint: Qt's RGB32
// expects 0xFF in the top byte, and a 24-bit device bitmap holds 0 there.
// Qt's blits copy that byte as it is, so wherever the target keeps alpha (a
// translucent window, a pixmap with alpha) the picture would turn
// transparent. The conversion costs one pass over the pixels per change.
void TImage::takePicture() {
    const TBitmap& bitmap = *bitmap_;
    if (bitmap.Empty()) {
        picture_ = QImage();
        return;
    }
    if (picture_.width() != bitmap.Width() || picture_.height() != bitmap.Height()) {
        picture_ = QImage(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    }
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint32_t* source = bitmap.ScanLine(y);
        auto* target = reinterpret_cast<std::uint32_t*>(picture_.scanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) {
            target[x] = source[x] | 0xFF000000u;
        }
    }
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // A change nobody announced shows up at the latest when the size moved.
    if (picture_.width() != bitmap_->Width() || picture_.height() != bitmap_->Height()) {
        takePicture();
    }
    if (!picture_.isNull()) {
        painter.drawImage(rect(), picture_);
    }
}
