// SPDX-License-Identifier: MIT

#pragma once

// TImage: an image control that owns a device bitmap (TBitmap) and shows it
// stretched to the control, as a picture without transparency: the alpha
// bytes of a 32-bit device bitmap are ignored, as a device context ignores
// them when it stretches a bitmap.
//
// The bitmap may be changed at any time on the main thread; whoever changes
// it calls Changed(), which converts it once into the image that every
// repaint draws.

#include <QImage>
#include <QWidget>
#include <memory>

class TBitmap;

class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;

    TBitmap& Bitmap() { return *bitmap_; }
    const TBitmap& Bitmap() const { return *bitmap_; }

    // Takes the bitmap's current content and schedules a repaint.
    void Changed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void takePicture();

    std::unique_ptr<TBitmap> bitmap_;
    QImage picture_;
};
