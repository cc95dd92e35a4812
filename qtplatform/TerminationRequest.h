// SPDX-License-Identifier: MIT

#pragma once

// A termination request (SIGTERM, as the end of a desktop session or `kill`
// sends it) closes the program's windows as their close buttons would, from
// the event loop, instead of ending the program on the spot: a window that
// waits for its work still does so (a second request is a second close),
// and everything that runs when a window closes still runs.
//
// Call once, after the main window is shown: a request is taken from then
// on, so whoever asks can tell from the process's caught signals that the
// window is up.
void CloseWindowsOnTermination();
