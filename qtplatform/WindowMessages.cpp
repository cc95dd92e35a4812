// SPDX-License-Identifier: MIT

#include "qtplatform/WindowMessages.h"

#include <QCoreApplication>

TWindowMessageEvent::TWindowMessageEvent(TWindowMessage message)
    : QEvent(EventType), message_(message) {}

HWND WindowHandleOf(QWidget* widget) {
    return widget == nullptr ? 0 : static_cast<HWND>(widget->winId());
}

QWidget* FindWindowWidget(HWND window) {
    if (window == 0) {
        return nullptr;
    }
    return QWidget::find(static_cast<WId>(window));
}

bool PostWindowMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    QWidget* target = FindWindowWidget(window);
    if (target == nullptr) {
        return false;
    }
    // Qt owns a posted event and deletes it after delivery, so it must come from the heap.
    QCoreApplication::postEvent(target, new TWindowMessageEvent({msg, wParam, lParam}));
    return true;
}

bool SendWindowMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    QWidget* target = FindWindowWidget(window);
    if (target == nullptr) {
        return false;
    }
    // sendEvent delivers before it returns and takes no ownership, so the event can live on the
    // stack.
    TWindowMessageEvent event({msg, wParam, lParam});
    return QCoreApplication::sendEvent(target, &event);
}

// The target becomes the parent, so the filter is deleted with it; target must not be null.
TWindowProcFilter::TWindowProcFilter(QObject* target, THandler handler)
    : QObject(target), handler_(std::move(handler)) {
    target->installEventFilter(this);
}

bool TWindowProcFilter::eventFilter(QObject* watched, QEvent* event) {
    if (const TWindowMessage* message = AsWindowMessage(event)) {
        // True stops the event before the target's own event(); false, also the result for an
        // empty handler, lets it go on.
        return handler_ && handler_(*message);
    }
    return QObject::eventFilter(watched, event);
}
