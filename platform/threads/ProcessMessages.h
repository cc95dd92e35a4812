#pragma once

#include <functional>

// The stand-in for the application's "process pending window messages" call.
// Long operations on the main thread call ProcessMessages() now and then so
// a user interface stays responsive. A GUI program installs a hook that runs
// its toolkit's event processing; without one, the call does nothing.
void ProcessMessages();

// Installs the hook (an empty function removes it). Not thread-safe: set it
// once at start-up, before any work runs.
void SetProcessMessagesHook(std::function<void()> hook);
