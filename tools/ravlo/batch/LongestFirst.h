// SPDX-License-Identifier: MIT

#pragma once

// The files the walk has found and no worker has yet been handed, largest
// first. A long file started last keeps one core busy after all the others
// are done, and lending it idle threads only helps as far as its own
// decode splits; started first, it runs beside the short ones. The window
// is bounded, so memory still does not grow with the library: a library
// larger than it is ordered window by window.

#include "batch/InputWalk.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace ravlo::cli {

class LongestFirst {
public:
    // At most Capacity files wait; 1 keeps the walk's order.
    explicit LongestFirst(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

    bool empty() const { return waiting_.empty(); }
    bool full() const { return waiting_.size() >= capacity_; }

    void add(InputItem item) {
        const std::uintmax_t bytes = item.bytes;
        waiting_.emplace(Key{bytes, next_++}, std::move(item));
    }

    // The largest waiting file, the earliest found among equals; valid
    // until the next add or drop.
    InputItem& largest() { return waiting_.begin()->second; }
    void dropLargest() { waiting_.erase(waiting_.begin()); }

private:
    struct Key {
        std::uintmax_t bytes;
        std::uint64_t order;
        bool operator<(const Key& other) const {
            if (bytes != other.bytes)
                return bytes > other.bytes;
            return order < other.order;
        }
    };
    const std::size_t capacity_;
    std::uint64_t next_ = 0;
    std::map<Key, InputItem> waiting_;
};

} // namespace ravlo::cli
