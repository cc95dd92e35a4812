// SPDX-License-Identifier: MIT

#pragma once

// Connects the platform's main-thread hooks to Qt's event loop.
//
// Wake-up: a worker that queued a method (TThread's Synchronize) posts a
// queued call of CheckSynchronize to the main thread, so the method runs from
// the event loop; without it every threaded render would block forever.
// Message processing: ProcessMessages, called by long work on the main thread
// (the non-threaded renders), runs Qt's event processing, so the window keeps
// painting and answering while that work runs.
//
// A program holds one of these from after its QApplication is made until
// before it goes, installed before anything renders.

#include <functional>

class TQtMainThreadHooks {
public:
    // Installs both hooks; the destructor puts the previous ones back.
    TQtMainThreadHooks();
    ~TQtMainThreadHooks();

    TQtMainThreadHooks(const TQtMainThreadHooks&) = delete;
    TQtMainThreadHooks& operator=(const TQtMainThreadHooks&) = delete;

private:
    std::function<void()> previousWakeHook_;
};
