// SPDX-License-Identifier: MIT
//
// The form's window procedure and the host callback: how the library's
// messages reach the tester.

#include "FormQDD.h"
#include "TesterBuffers.h"
#include "dialogs/ResultText.h"
#include "qtplatform/WindowStacking.h"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>

namespace {

const char* messageName(UINT msg) {
    switch (msg) {
    case QDM_RESULTS:
        return "QDM_RESULTS";
    case QDM_FREEMEM:
        return "QDM_FREEMEM";
    case QDM_CLOSING:
        return "QDM_CLOSING";
    case QDM_WINDOW_HANDLE:
        return "QDM_WINDOW_HANDLE";
    default:
        return nullptr;
    }
}

} // namespace

bool TFormQDD::WndProc(const TWindowMessage& message) {
    try {
        const char* name = messageName(message.Msg);
        if (name == nullptr) {
            return false;
        }
        QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(),
                        QString::fromLatin1(name), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("MessageBox"));
        KeepAboveStayOnTop(box);
        box.exec();
        return true;
    } catch (...) {
        // A failure while showing the box must not reach the event loop.
        return true;
    }
}

bool TFormQDD::event(QEvent* event) {
    try {
        return QWidget::event(event);
    } catch (...) {
        return true;
    }
}

LRESULT DialogCallback(HWND, UINT msg, WPARAM wParam, LPARAM) {
    auto* results = reinterpret_cast<TOpenDialogResults*>(wParam);
    if (results == nullptr) {
        return 0;
    }
    try {
        if (msg == QDM_RESULTS && FormQDD != nullptr) {
            FormQDD->Memo1->appendPlainText(textInBuffer(results->FileName, results->FileNameSize));
        } else if (msg == QDM_FREEMEM) {
            // Whoever allocated a buffer releases it. The library route's
            // buffers are the tester's, so they end here. A component's came
            // from the library's Init call: the component has given them
            // back with the library's Free call before this message reaches
            // the host, so the record names none, and anything else the
            // allocator did not make is refused rather than freed.
            releaseBuffer(results->FileName);
            releaseBuffer(results->Files);
        }
    } catch (...) {
        // The library is C: nothing may unwind into it.
    }
    return 0;
}
