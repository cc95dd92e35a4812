// SPDX-License-Identifier: MIT

#pragma once

// Window messages on Qt.
//
// A message sent or posted to a window handle becomes a TWindowMessageEvent
// delivered to the widget whose WId the handle is. A form's "window
// procedure" is its handler for that one event type: override QWidget::event
// and test IsWindowMessage, or install a TWindowProcFilter.
//
// The event type is a fixed number rather than one registered at run time:
// this code is linked statically into both the programs and the dialog
// library, and two registrations would hand out two different numbers.

#include "qtplatform/WindowTypes.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>

static_assert(sizeof(WId) == sizeof(HWND), "window handles carry a Qt window id");

struct TWindowMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
};

class TWindowMessageEvent final : public QEvent {
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(QEvent::User + 0x400);

    explicit TWindowMessageEvent(TWindowMessage message);
    const TWindowMessage& Message() const { return message_; }

private:
    TWindowMessage message_;
};

// Identifies our message events without RTTI, which does not reliably match
// across the shared-library boundary.
inline const TWindowMessage* AsWindowMessage(const QEvent* event) {
    if (event == nullptr || event->type() != TWindowMessageEvent::EventType) {
        return nullptr;
    }
    return &static_cast<const TWindowMessageEvent*>(event)->Message();
}

// The handle of a widget, made native on first use (a child widget such as a
// panel gets its own native window so it can be named).
HWND WindowHandleOf(QWidget* widget);

// The widget a handle names, or nullptr for 0 or a handle no widget has.
QWidget* FindWindowWidget(HWND window);

// Queues the message for the widget; false when no widget has the handle.
bool PostWindowMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// Delivers the message at once on the calling (GUI) thread; false when no
// widget has the handle or the widget did not handle it.
bool SendWindowMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// A window procedure bolted onto any object: the handler sees each message
// event and returns true when it handled it.
class TWindowProcFilter final : public QObject {
public:
    using THandler = std::function<bool(const TWindowMessage&)>;

    TWindowProcFilter(QObject* target, THandler handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    THandler handler_;
};
