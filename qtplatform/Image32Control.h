// SPDX-License-Identifier: MIT

#pragma once

// TImage32: an image control that owns a TBitmap32 and shows it stretched to
// the control with nearest-neighbour scaling, blended over the control's
// face colour by the pixels' alpha. Painting reads the bitmap's pixels in
// place (no copy per repaint).
//
// The bitmap may be changed at any time on the main thread (a render's
// hand-back, a reload); whoever changes it calls Changed() so the control
// repaints.

#include <QWidget>
#include <memory>

class TBitmap32;

class TImage32 : public QWidget {
public:
    explicit TImage32(QWidget* parent = nullptr);
    ~TImage32() override;

    TBitmap32& Bitmap() { return *bitmap_; }
    const TBitmap32& Bitmap() const { return *bitmap_; }

    // Schedules a repaint from the bitmap's current content.
    void Changed() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<TBitmap32> bitmap_;
};
