// SPDX-License-Identifier: MIT

#include "testsupport/ModalWatchdog.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>

// A repeating timer calls Look every 100 ms, also inside the event loop of a blocking modal call,
// which is what lets it act while the test is stuck. Look remembers the modal window it last saw
// and when it first saw it, and acts only once that same window has reached the limit.
TModalWatchdog::TModalWatchdog(int limitMs) : limitMs_(limitMs) {
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
    timer_.start();
}

void TModalWatchdog::Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != seen_) {
        seen_ = modal;
        since_.start();
        return;
    }
    if (modal == nullptr || since_.elapsed() < limitMs_) {
        return;
    }
    QString what = QString::fromLatin1(modal->metaObject()->className()) + QStringLiteral(" \"") +
                   modal->windowTitle() + QLatin1Char('"');
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        what += QStringLiteral(": ") + box->text();
    }
    const QByteArray message =
        QStringLiteral("a modal window stayed open for %1 ms: %2").arg(limitMs_).arg(what).toUtf8();
    // Forgotten before the window is closed, so one that refuses to go counts as new at the next
    // look and is reported again after another full limit.
    seen_ = nullptr;
    // Recorded against the test that is running; the window then goes, so
    // the call that waits for it returns.
    QTest::qFail(message.constData(), __FILE__, __LINE__);
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->done(QDialog::Rejected);
    } else {
        modal->close();
    }
}
