// SPDX-License-Identifier: MIT

#include "FormInputs.h"

#include "dialogrecords/QuilletDialogsTypes.h"
#include "platform/io/ConvertError.h"
#include "qtplatform/WindowStacking.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

// Checks the numbers typed into the form and reports what ends a click. Bad text makes StrToInt
// throw through the click handler to runClick, which shows the message in a box; a number out of
// range comes back from maxFilesRefusal as a memo line instead.
int StrToInt(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // Qt skips blanks around the digits; the platform's conversion takes
    // " 5" and "5 " for what they are, text that is not a number.
    const bool blankEdge = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    // Empty text and values beyond int fail in toInt itself, so 2147483648 throws too.
    if (!ok || blankEdge) {
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    }
    return value;
}

QString maxFilesRefusal(int maxFiles) {
    if (maxFiles >= 1 && maxFiles <= QuilletDialogsMaxFiles) {
        return {};
    }
    return QStringLiteral(
               "Max. files must be between 1 and %1; %2 was refused and nothing was called.")
        .arg(QuilletDialogsMaxFiles)
        .arg(maxFiles);
}

void runClick(QWidget* form, const std::function<void()>& click) {
    QString text;
    try {
        click();
        return;
    } catch (const std::exception& error) {
        text = QString::fromStdString(error.what());
    } catch (...) {
        text = QStringLiteral("Unknown error.");
    }
    // The caught exception is gone by now, which is why its message was copied into text.
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, form);
    box.setObjectName(QStringLiteral("ExceptionBox"));
    KeepAboveStayOnTop(box);
    box.exec();
}
