// SPDX-License-Identifier: MIT

#pragma once

// What keeps a save from rewriting a file that is not the one the tag was
// read from, or that someone else is writing: the file's identity (which
// file, size, modification and change time) as the tag found it, compared
// right before anything is written and again right before a replacement
// takes the name; and a write lease on the open file, which another
// process's open refuses or breaks.

#include "platform/io/FileLease.h"
#include "platform/io/Files.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ravlo::detail {

// Undoes an interrupted in-place save of the file before it is read or
// written: idrOK (nothing to undo, or undone), idrFileInUse while another
// process's save is still running, idrSaveInterrupted when it cannot be
// undone.
std::uint16_t recoverInterruptedSave(const std::string& fileName);

class SaveGuard {
public:
    // `handle` is the save's open file under `fileName`. `expected` is the
    // file as the tag was loaded from it; without it, the file as it is now.
    // `lease` asks for the write lease.
    SaveGuard(int handle, std::string fileName, std::optional<ravlo::io::FileIdentity> expected,
              bool lease);

    // idrOK while the file is the expected one and no one else opened it;
    // else idrFileInUse or idrFileChanged.
    std::uint16_t check() const;
    // Returns false once someone opened the file since the lease was granted.
    bool leaseIntact() const { return !lease_ || lease_->intact(); }

private:
    int handle_;
    std::string fileName_;
    std::optional<ravlo::io::FileIdentity> expected_;
    std::optional<ravlo::io::FileLease> lease_;
};

} // namespace ravlo::detail
