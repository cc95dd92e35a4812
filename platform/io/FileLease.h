// SPDX-License-Identifier: MIT

#pragma once

// A write lease on an open file (Linux F_SETLEASE F_WRLCK) for the time of a
// rewrite. The kernel grants it only while no other open of the file exists,
// in this process or another, and breaks it when someone opens the file
// meanwhile (the opener then waits until the lease is given up, or the
// system's lease-break time passes). A file that another program is still
// writing is therefore never rewritten under it.
//
// No signal is ever delivered for a break: the lease's owner is cleared, and
// intact() asks the kernel instead. Where leases cannot be had (a file system
// without them, a file the caller does not own and no CAP_LEASE), the lease
// is unsupported and the caller relies on its other checks.

namespace ravlo::io {

// A write lease on an open file (Linux): while it is held no other process
// has the file open, and an attempt to open it breaks the lease.
class FileLease {
public:
    // What taking the lease gave.
    enum class State {
        held,        // granted; see intact()
        inUse,       // refused: the file is open elsewhere
        unsupported, // no lease to be had here
    };

    explicit FileLease(int handle); // tries the lease on the open file; not owned
    // Gives the lease up, which lets a waiting opener go on.
    ~FileLease();
    FileLease(const FileLease&) = delete;
    FileLease& operator=(const FileLease&) = delete;

    State state() const { return state_; } // what taking it gave
    // Returns false once someone tried to open the file since the lease was
    // granted; always true for an unsupported lease.
    bool intact() const;

private:
    int handle_;
    State state_ = State::unsupported;
};

} // namespace ravlo::io
