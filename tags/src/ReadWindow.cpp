// SPDX-License-Identifier: MIT

#include "ReadWindow.h"

#include "Detail.h"

#include <algorithm>
#include <cstring>

namespace ravlo::detail {

// Hands out a tag body in order through a bounded buffer, removing guard bytes when unsync_ is
// set. Reading and skipping go through atEnd, which calls refill once the window is used up;
// refill takes the next raw piece and appends it to window_, directly or through filter. rawRead_
// counts bytes taken from the file, consumed_ those given out after filtering, so the two can
// differ.
ReadWindow::ReadWindow(TStream& file, std::uint32_t bodySize, bool unsync)
    : file_(file), bodySize_(bodySize), unsync_(unsync) {
    const std::size_t size = std::min<std::size_t>(bodySize, kWindowSize);
    raw_.resize(size);
    // Room for a piece and the few unread bytes a top-up keeps.
    window_.reserve(size + 16);
}

bool ReadWindow::atEnd() {
    while (windowPos_ == window_.size() && rawRead_ < bodySize_) {
        refill();
    }
    return windowPos_ == window_.size();
}

bool ReadWindow::hasMoreThan(std::size_t count) {
    while (window_.size() - windowPos_ <= count && rawRead_ < bodySize_) {
        refill();
    }
    return window_.size() - windowPos_ > count;
}

std::uint64_t ReadWindow::remainingAtMost() const {
    // The byte filter holds back is counted in rawRead_ but is not in window_ yet, hence the extra
    // 1.
    return (window_.size() - windowPos_) + (bodySize_ - rawRead_) + (havePending_ ? 1 : 0);
}

void ReadWindow::read(std::uint8_t* destination, std::size_t count) {
    // On a short body the bytes that were left are already copied and consumed when this throws.
    if (readUpTo(destination, count) != count) {
        throw EReadError("Read past the end of the tag");
    }
}

std::size_t ReadWindow::readUpTo(std::uint8_t* destination, std::size_t count) {
    std::size_t done = 0;
    while (done < count && !atEnd()) {
        const std::size_t n = std::min(count - done, window_.size() - windowPos_);
        std::memcpy(destination + done, window_.data() + windowPos_, n);
        windowPos_ += n;
        done += n;
    }
    consumed_ += done;
    return done;
}

std::uint64_t ReadWindow::skipRest() {
    std::uint64_t skipped = 0;
    while (!atEnd()) {
        skipped += window_.size() - windowPos_;
        windowPos_ = window_.size();
    }
    consumed_ += skipped;
    return skipped;
}

void ReadWindow::refill() {
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(windowPos_));
    windowPos_ = 0;
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(raw_.size(), bodySize_ - rawRead_));
    if (n == 0) {
        return;
    }
    file_.ReadBuffer(raw_.data(), static_cast<std::int64_t>(n));
    rawRead_ += n;
    if (!unsync_) {
        window_.insert(window_.end(), raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(n));
        return;
    }
    // rawRead_ already includes this piece, so equality marks the last one.
    filter(raw_.data(), n, rawRead_ == bodySize_);
}

void ReadWindow::filter(const std::uint8_t* raw, std::size_t count, bool endOfBody) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t next = raw[i];
        if (havePending_) {
            // The raw bytes FF 00 E0 come out as FF E0: with 00 pending, FF before it and E0 next,
            // 00 is dropped. The state lives in members, so a guard split across two pieces is
            // still found.
            const bool guard = pending_ == 0x00 && beforePending_ == 0xFF && needsGuard(next);
            if (!guard) {
                window_.push_back(pending_);
            }
            beforePending_ = pending_;
        }
        pending_ = next;
        havePending_ = true;
    }
    if (endOfBody && havePending_) {
        window_.push_back(pending_);
        havePending_ = false;
    }
}

} // namespace ravlo::detail
