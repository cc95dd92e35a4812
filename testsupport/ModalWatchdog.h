// SPDX-License-Identifier: MIT

#pragma once

// Fails the running test when a modal window stays open: a box that nothing
// answers would otherwise hold the test until the function timeout, and
// then take the rest of the binary down with it. The watchdog looks at the
// active modal window a few times a second; one that is still the same
// window after the limit fails the current test with its text and is
// closed, so the blocking call that opened it returns and the next test
// starts clean. Tests that answer their boxes do so within milliseconds.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

class TModalWatchdog final : public QObject {
public:
    explicit TModalWatchdog(int limitMs = 5000);

private:
    void Look();

    int limitMs_;
    QTimer timer_;
    QPointer<QWidget> seen_;
    QElapsedTimer since_;
};
