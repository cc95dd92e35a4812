// SPDX-License-Identifier: MIT

#pragma once

// A panel: a framed container whose caption is drawn in its middle, under
// whatever children cover it.

#include <QFrame>
#include <QString>

class TPanel final : public QFrame {
public:
    explicit TPanel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};
