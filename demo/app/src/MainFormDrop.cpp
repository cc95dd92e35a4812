// SPDX-License-Identifier: MIT
//
// Files dropped onto the window: the first local file's name goes into the
// file box; nothing else changes. The text boxes hand such drags to the
// window, so a file dropped onto a colour box does not become its text.

#include "MainForm.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace {

bool carriesUrls(const QDropEvent& event) {
    return event.mimeData() != nullptr && event.mimeData()->hasUrls();
}

struct TDroppedFile {
    QString FileName; // empty: nothing to take
    QString Problem;  // for the status line; empty when all went well
};

// A folder is no audio file; a remote address cannot be opened by name.
TDroppedFile droppedFile(const QList<QUrl>& Urls) {
    TDroppedFile dropped;
    for (const QUrl& url : Urls) {
        if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isDir()) {
            dropped.FileName = url.toLocalFile();
            break;
        }
    }
    if (dropped.FileName.isEmpty()) {
        dropped.Problem = Urls.size() == 1 && !Urls.front().isLocalFile()
                              ? QStringLiteral("Not taken: %1 is not a file on this computer.")
                                    .arg(Urls.front().toDisplayString())
                              : QStringLiteral("Not taken: no file on this computer was dropped.");
    } else if (Urls.size() > 1) {
        dropped.Problem =
            QStringLiteral("%1 items dropped; the first file is taken.").arg(Urls.size());
    }
    return dropped;
}

} // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (carriesUrls(*event))
        event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    if (carriesUrls(*event))
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    if (carriesUrls(*event))
        takeDrop(*event);
}

void TForm1::takeDrop(QDropEvent& event) {
    const TDroppedFile dropped = droppedFile(event.mimeData()->urls());
    if (!dropped.FileName.isEmpty()) {
        Edit1->setText(dropped.FileName);
        event.acceptProposedAction();
    } else {
        event.ignore();
    }
    ShowStatus(dropped.Problem);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (carriesUrls(*static_cast<QDropEvent*>(event))) {
            static_cast<QDropEvent*>(event)->acceptProposedAction();
            return true;
        }
        break;
    case QEvent::Drop:
        if (carriesUrls(*static_cast<QDropEvent*>(event))) {
            takeDrop(*static_cast<QDropEvent*>(event));
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
