// SPDX-License-Identifier: MIT

#pragma once

#include <functional>

// The stand-in for the application's "process pending window messages" call.
// Long operations call ProcessMessages() now and then so a user interface
// stays responsive. A GUI program installs a hook that runs its toolkit's
// event processing; without one, the call does nothing.
//
// The hook runs only on the thread that installed it (a GUI program's main
// thread): a toolkit's event processing must not run anywhere else, and a
// calling-thread render started from a worker thread calls
// ProcessMessages() on that worker. There the call does nothing.
void ProcessMessages();

// Installs the hook for the calling thread (an empty function removes it).
// Not thread-safe: set it once at start-up, before any work runs.
void SetProcessMessagesHook(std::function<void()> hook);

// A program's way to end the long work that serves its messages: set while a
// window closes for good, the work looks after each ProcessMessages call and
// stops there, as a long loop in a desktop program looks at its
// application's "terminated" flag. Set on the main thread; work that calls
// ProcessMessages on other threads (where it does nothing) may read it too.
void SetMainThreadWorkAbandoned(bool Abandoned);
bool MainThreadWorkAbandoned();
