// SPDX-License-Identifier: MIT

#include "batch/KeyedLocks.h"

#include <utility>

namespace ravlo::cli {

KeyedLocks::Hold::Hold(KeyedLocks* owner, std::string key) : owner_(owner), key_(std::move(key)) {}

KeyedLocks::Hold::Hold(Hold&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), key_(std::move(other.key_)) {}

KeyedLocks::Hold::~Hold() {
    if (owner_)
        owner_->release(key_);
}

KeyedLocks::Hold KeyedLocks::lock(const std::string& key) {
    Entry* entry = nullptr;
    {
        std::lock_guard guard(tableLock_);
        auto& slot = entries_[key];
        if (!slot)
            slot = std::make_unique<Entry>();
        ++slot->users;
        entry = slot.get();
    }
    // The entry stays while users counts this holder, so it is safe to
    // wait on outside the table lock.
    entry->mutex.lock();
    return Hold(this, key);
}

void KeyedLocks::release(const std::string& key) {
    std::lock_guard guard(tableLock_);
    auto it = entries_.find(key);
    it->second->mutex.unlock();
    if (--it->second->users == 0)
        entries_.erase(it);
}

} // namespace ravlo::cli
