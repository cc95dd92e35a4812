// SPDX-License-Identifier: MIT

#pragma once

// A bounded hand-over from the thread that walks the inputs to the workers:
// the walk stays only a few files ahead, so its memory does not grow with
// the library.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace ravlo::cli {

template <typename T> class WorkQueue {
public:
    explicit WorkQueue(std::size_t capacity) : capacity_(capacity) {}

    // Waits at most Wait for room; false when there was none (the caller
    // checks whether to stop and tries again).
    bool push(T& item, std::chrono::milliseconds wait) {
        std::unique_lock guard(lock_);
        if (!room_.wait_for(guard, wait, [&] { return items_.size() < capacity_; }))
            return false;
        items_.push_back(std::move(item));
        ready_.notify_one();
        return true;
    }

    // The next item; empty once the queue is closed and drained.
    std::optional<T> pop() {
        std::unique_lock guard(lock_);
        ready_.wait(guard, [&] { return closed_ || !items_.empty(); });
        if (items_.empty())
            return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        room_.notify_one();
        return item;
    }

    // Items not yet taken, once the queue is closed; nothing while more may
    // come.
    std::optional<std::size_t> leftOnceClosed() {
        std::lock_guard guard(lock_);
        if (!closed_)
            return std::nullopt;
        return items_.size();
    }

    // No more items will come; Drop also discards those not yet taken.
    void close(bool drop) {
        std::lock_guard guard(lock_);
        closed_ = true;
        if (drop)
            items_.clear();
        ready_.notify_all();
    }

private:
    const std::size_t capacity_;
    std::mutex lock_;
    std::condition_variable ready_, room_;
    std::deque<T> items_;
    bool closed_ = false;
};

} // namespace ravlo::cli
