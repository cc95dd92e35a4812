#pragma once

// How the buttons read their inputs and report a bad one.

#include <QString>
#include <functional>

class QWidget;

// The most names one request may ask for: what the dialog library's Init call
// accepts, and so the most a component can ask for. Every route holds to it,
// so the three show the same request.
constexpr int MaxFilesLimit = 32768;

// Each name gets this much room: bytes, or characters on the wide route.
constexpr int NameBufferSize = 7800;

// A decimal integer, or EConvertError "'%s' is not a valid integer value".
int StrToInt(const QString& text);

// The line the memo shows when max files is out of range; empty when it is
// in range.
QString MaxFilesRefusal(int maxFiles);

// The folder part of a name, up to and including its last separator (a
// slash, or a backslash as a user may type it).
QString FolderPartOf(const QString& name);

// Runs one button click. An exception ends the click and is shown in a modal
// box, as the application's default handler shows it.
void RunClick(QWidget* form, const std::function<void()>& click);
