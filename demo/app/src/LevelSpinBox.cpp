// SPDX-License-Identifier: MIT

#include "LevelSpinBox.h"

TLevelSpinBox::TLevelSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
    // Two places: finer steps than a hundredth draw the same picture.
    setDecimals(2);
    setSingleStep(1.0);
}

QString TLevelSpinBox::textFromValue(double value) const {
    QString text = locale().toString(value, 'f', decimals());
    const QString point = locale().decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    text.remove(locale().groupSeparator());
    return text;
}
