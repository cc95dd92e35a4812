// SPDX-License-Identifier: MIT

#pragma once

// Where the windows of our programs and of the dialog library go: above a
// stay-on-top window when they are modal, inside the screen they open on,
// and with the program's own icon.

#include <QRect>

class QIcon;
class QString;
class QWidget;

// Returns true while a window other than except is shown with the stay-on-top hint.
bool StayOnTopWindowShown(const QWidget* except = nullptr);

// Call before a modal window is shown. A window manager keeps stay-on-top
// windows above all others, so a modal one opened below such a window would
// be hidden behind it while blocking it: the window in front would look
// frozen. The modal window then stays on top as well, and being the newer
// one it goes above.
void KeepAboveStayOnTop(QWidget& window);

// Shrinks the window (and its minimum) to the available part of the screen
// it opens on, frame included, and moves it inside, so no control of it
// starts off-screen (a large scale factor or a small screen).
void FitIntoAvailableScreen(QWidget& window);
// The same for a given area, in the screen's own coordinates.
void FitIntoArea(QWidget& window, const QRect& available);

// The program's icon by its desktop id: the installed theme's, else the
// PNGs the build drew beside the program (share/icons/hicolor). Null when
// neither is there.
QIcon ProgramIcon(const QString& desktopId);
