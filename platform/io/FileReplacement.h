// SPDX-License-Identifier: MIT

#pragma once

// Crash-safe replacement of a whole file: the new content goes into a
// temporary file beside the target, which is pushed to the disk and renamed
// over the target, and the rename is made durable by syncing the folder.
// Readers see the old file or the new one, never a mixture, whatever moment
// the process dies at.
//
// The temporary file has no name while it is written (O_TMPFILE) where the
// file system allows, so a process killed meanwhile leaves nothing behind;
// it gets one only for the rename. Elsewhere it is named
// ".NAME.PID-N.tmp" (the process id and a number), NAME cut to its first few bytes so
// that any target name that fits also has a temporary that fits; the first
// replacement a process makes in a folder removes the ones left there by
// processes that are gone.
//
// Replacing is only done where it loses nothing that writing in place would
// keep. When the folder takes no new file, when the target has more than one
// hard link (the others would keep the old content), or when the new file
// could not carry the target's owner and group, the replacement is not ready
// and the caller writes in place instead. When the caller may not write the
// target at all, replacing it is refused outright: a writable folder must
// not let anyone swap out a file they could not change.

#include <ravlo/platform/io/FileHandle.h>

#include <functional>
#include <string>
#include <sys/types.h>

namespace ravlo::io {

// Replacing a file whole: a temporary file beside it, written and synced,
// then renamed over it, so the file is the old one or the new one at any
// moment.
class FileReplacement {
public:
    // How the replacement can go.
    enum class State {
        ready,   // write into handle(), then commit()
        inPlace, // write the target in place instead; see reason()
        refused, // the caller may not write the target
    };

    // Prepares the replacement of `target`, an existing file or one not yet
    // made. A symbolic link is followed: the file it names is replaced and
    // the link stays. `openTarget` is an open handle of the target when the
    // caller has one (its metadata is taken from there), else -1.
    explicit FileReplacement(const std::string& target, int openTarget = -1);
    // Removes the temporary file unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    State state() const { return state_; }                // how it can go
    bool ready() const { return state_ == State::ready; } // a temporary file is open
    // Why the replacement is not ready, for messages and tests.
    const std::string& reason() const { return reason_; }

    // The temporary file: already carrying the target's owner, group, mode
    // and user.* extended attributes.
    int handle() const { return file_.get(); }
    // The name the temporary file carries beside the target: all along when
    // it is named, only for the rename when it is not.
    const std::string& temporaryName() const { return name_; }
    // A name that opens the temporary file now, for writers that take a
    // file name: the temporary's own, or its /proc/self/fd entry.
    const std::string& openName() const { return openName_; }
    // Returns true when the temporary file has no name while it is written.
    bool unnamed() const { return unnamed_; }
    // The file that will be replaced (links resolved).
    const std::string& target() const { return target_; }

    // Pushes the temporary file to the disk, renames it over the target and
    // syncs the folder. Throws EInOutError (sync) or EWriteError (rename);
    // the target is then unchanged.
    //
    // With `stillOurs` (true while no one else opened the target, as a write
    // lease tells), asked once the push is done and again once the new file
    // has the name: when it says no, the replacement is abandoned, the
    // target keeps (or gets back) its name and content, and the result is
    // false. Someone who opened the target meanwhile then writes into the
    // file that keeps the name, not into one renamed away.
    bool commit(const std::function<bool()>& stillOurs = {});

private:
    void notReady(State state, std::string reason);
    // Opens the temporary file, unnamed where the file system can.
    bool createTemporary(mode_t mode);
    // Gives an unnamed temporary its name for the rename.
    void linkTemporary();
    // Swaps the names of the temporary and the target; false where the file
    // system cannot. Throws EWriteError.
    bool exchangeWithTarget();

    State state_ = State::inPlace;
    std::string reason_;
    std::string target_;
    std::string name_;
    std::string openName_;
    FileHandle file_;
    bool unnamed_ = false;
    bool linked_ = false; // the temporary has a name that must go if unused
    bool committed_ = false;
};

// Removes the named temporaries that gone processes left in Folder (empty:
// the current folder), as the first replacement in it does, for a program
// that goes over a folder whether or not it writes there. Once per folder
// in a process.
void RemoveStaleTemporaries(const std::string& Folder);

} // namespace ravlo::io
