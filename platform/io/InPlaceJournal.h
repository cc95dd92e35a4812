// SPDX-License-Identifier: MIT

#pragma once

// Keeps a file that is rewritten in place recoverable until the rewrite is
// complete. Before the first byte of the file changes, the range the rewrite
// will overwrite is copied into a journal beside the file and pushed to the
// disk; the journal goes only once the rewritten file is on the disk. A
// process killed in between (or a machine that stops) leaves the journal,
// and the next load or save of the file puts the old bytes back from it
// before anything else: the file is then as it was, or rewritten whole.
//
// The journal is ".<name>.ravlo-journal" beside the file (a shorter name
// from a hash where that would be too long). It holds a header (which file,
// its old size, the range) and the range's bytes; its marker is written last,
// after the bytes are on the disk, so a journal without it was never in use
// and the file behind it never touched. The writer holds an exclusive lock
// on the journal, so no one restores a rewrite that is still running.
//
// Where no journal can be had (the file system lacks the room for it and the
// file's growth, no inode is free, the folder takes no new file) the journal
// is not ready, nothing has been written, and the caller must not rewrite.

#include "platform/io/FileHandle.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ravlo::io {

// The journal's name for Target.
std::string JournalNameFor(const std::string& target);

// A copy of the bytes an in-place rewrite overwrites, kept beside the file
// until the rewrite is complete, so a kill or a failure at any moment can be
// undone. One per rewrite, on the thread that rewrites.
class InPlaceJournal {
public:
    // Before a rewrite of the open file `handle` named `target` that changes
    // the bytes from `from` to the end and leaves the file `sizeChange` bytes
    // longer (negative: shorter). Checks and reserves the room, writes the
    // journal and pushes it to the disk. Throws EWriteError / EInOutError on
    // a failure of the copy (the journal is then removed). `copied` hears of
    // the bytes copied as the copy goes, for progress.
    InPlaceJournal(const std::string& target, int handle, std::int64_t from,
                   std::int64_t sizeChange, const std::function<void(std::int64_t)>& copied = {});
    // A journal neither completed nor undone stays for the next recovery.
    ~InPlaceJournal() = default;
    InPlaceJournal(const InPlaceJournal&) = delete;
    InPlaceJournal& operator=(const InPlaceJournal&) = delete;

    // Returns true once the journal is on the disk and the rewrite may begin.
    bool ready() const { return ready_; }
    // Why the journal is not ready, for messages.
    const std::string& reason() const { return reason_; }
    // Bytes copied into the journal.
    std::int64_t copied() const { return length_; }

    // The rewrite is done: the file is pushed to the disk, then the journal
    // goes. Throws EInOutError when the flush fails; the journal then stays.
    void complete();
    // The rewrite will not happen after all, and nothing of the file was
    // changed: the journal goes.
    void abandon();
    // The rewrite failed: the old bytes and size are put back, the file is
    // pushed to the disk and the journal goes. Returns false when that failed too:
    // the journal stays for the next recovery.
    bool undo();

private:
    void refuse(std::string reason);

    std::string name_;
    std::string reason_;
    int file_;
    FileHandle journal_;
    std::int64_t from_ = 0;
    std::int64_t length_ = 0;
    std::int64_t oldSize_ = 0;
    bool ready_ = false;
};

// What RecoverInterruptedRewrite found and did.
enum class Recovery {
    none,     // no journal of this file: it is as its last writer left it
    restored, // an interrupted rewrite was undone
    busy,     // another process is rewriting the file right now
    failed,   // a journal stands that could not be applied; see the reason
};

// Undoes an interrupted rewrite of Target from its journal, if one is
// left. Called before a file is read or written.
Recovery RecoverInterruptedRewrite(const std::string& target, std::string* reason = nullptr);

} // namespace ravlo::io
