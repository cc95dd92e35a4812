// SPDX-License-Identifier: MIT

#pragma once

// A thread that renders many files of one folder keeps the folder's
// database loaded between renders. One that is told to defer its saves
// writes the database about once a second rather than after every file
// stored in it: the file is written whole at every save, so saving after
// every file made a folder's files cost more the more files it held.
// FlushThumbDatabase saves what the calling thread has not saved yet; a
// batch calls it when a thread's renders are done. A thread that ends
// without it saves at its end, silently.

#include <cstddef>

namespace ravlo {

// What a save of the kept database could not store: how many files' samples
// and why, with the system's error number when there is one.
struct DatabaseFlushReport {
    std::size_t notStored = 0;    // files whose samples were lost with the save
    const char* reason = nullptr; // why, in words; null when nothing was lost
    int systemError = 0;          // errno of the failed save; 0 when none
};

// For the calling thread; off unless turned on.
void DeferThumbDatabaseSaves(bool defer);
DatabaseFlushReport FlushThumbDatabase();

} // namespace ravlo
