// SPDX-License-Identifier: MIT

#pragma once

// How the buttons read their inputs and report a bad one.

#include <QString>
#include <functional>

class QWidget;

// A decimal integer, or EConvertError "'%s' is not a valid integer value".
int StrToInt(const QString& text);

// The line the memo shows when max files is out of range; empty when it is
// in range. The range is what the dialog library's Init call accepts
// (QuilletDialogsMaxFiles), and so the most a component can ask for: every
// route holds to it, so the three show the same request.
QString maxFilesRefusal(int maxFiles);

// Runs one button click. An exception ends the click and is shown in a modal
// box, as the application's default handler shows it.
void runClick(QWidget* form, const std::function<void()>& click);
