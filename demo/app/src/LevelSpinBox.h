// SPDX-License-Identifier: MIT

#pragma once

// The antialiasing level's box. The level is a number with a fraction (1.5
// draws half again as many rows and columns as 1), so the box takes one and
// shows it as typed: "4", "1.5", never "4.00".

#include <QDoubleSpinBox>

class TLevelSpinBox final : public QDoubleSpinBox {
public:
    explicit TLevelSpinBox(QWidget* parent = nullptr);

    QString textFromValue(double value) const override;
};
