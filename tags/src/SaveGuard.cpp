// SPDX-License-Identifier: MIT

#include "SaveGuard.h"

#include "platform/io/InPlaceJournal.h"
#include "tags/id3v2.h"

namespace ravlo::detail {

// Turns the outcome of journal recovery into result codes, and compares an open file with the
// identity held since construction. SaveGuard::check() asks the lease first, then the handle, then
// the name, so idrFileInUse wins over idrFileChanged. It changes nothing and can be repeated at
// each critical point of a save.
std::uint16_t recoverInterruptedSave(const std::string& fileName) {
    switch (ravlo::io::RecoverInterruptedRewrite(fileName)) {
    case ravlo::io::Recovery::none:
    case ravlo::io::Recovery::restored:
        return idrOK;
    case ravlo::io::Recovery::busy:
        return idrFileInUse;
    case ravlo::io::Recovery::failed:
        break;
    }
    return idrSaveInterrupted;
}

SaveGuard::SaveGuard(int handle, std::string fileName,
                     std::optional<ravlo::io::FileIdentity> expected, bool lease)
    : handle_(handle), fileName_(std::move(fileName)),
      expected_(expected ? expected : ravlo::io::IdentityOf(handle)) {
    if (lease) {
        lease_.emplace(handle);
    }
}

std::uint16_t SaveGuard::check() const {
    if (lease_ && (lease_->state() == ravlo::io::FileLease::State::inUse || !lease_->intact())) {
        return idrFileInUse;
    }
    const auto now = ravlo::io::IdentityOf(handle_);
    // A missing identity on either side counts as a change, so a failed lookup stops the save
    // instead of letting it pass.
    if (!now || !expected_ || *now != *expected_) {
        return idrFileChanged;
    }
    // Another file renamed over the name would be the one replaced.
    const auto named = ravlo::io::IdentityOf(fileName_);
    if (!named || !named->sameFile(*now)) {
        return idrFileChanged;
    }
    return idrOK;
}

} // namespace ravlo::detail
