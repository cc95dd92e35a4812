#include "ReadWindow.h"

#include "Detail.h"

#include <algorithm>
#include <cstring>

namespace ravlo::detail {

ReadWindow::ReadWindow(TStream& file, std::uint32_t bodySize, bool unsync)
    : file_(file), bodySize_(bodySize), unsync_(unsync) {
    const std::size_t size = std::min<std::size_t>(bodySize, kWindowSize);
    raw_.resize(size);
    window_.reserve(size + 1);
}

std::uint64_t ReadWindow::yieldSize() {
    if (!unsync_) {
        return bodySize_;
    }
    const std::int64_t start = file_.GetPosition();
    std::uint64_t total = 0;
    while (rawRead_ < bodySize_) {
        refill();
        total += window_.size();
    }
    file_.SetPosition(start);
    rawRead_ = 0;
    havePending_ = false;
    window_.clear();
    windowPos_ = 0;
    return total;
}

void ReadWindow::read(std::uint8_t* destination, std::size_t count) {
    while (count > 0) {
        if (windowPos_ == window_.size()) {
            if (rawRead_ >= bodySize_) {
                throw EReadError("Read past the end of the tag");
            }
            refill();
            continue;
        }
        const std::size_t n = std::min(count, window_.size() - windowPos_);
        std::memcpy(destination, window_.data() + windowPos_, n);
        windowPos_ += n;
        destination += n;
        count -= n;
    }
}

void ReadWindow::refill() {
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(raw_.size(), bodySize_ - rawRead_));
    file_.ReadBuffer(raw_.data(), static_cast<std::int64_t>(n));
    rawRead_ += n;
    window_.clear();
    windowPos_ = 0;
    if (!unsync_) {
        window_.assign(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(n));
        return;
    }
    filter(raw_.data(), n, rawRead_ == bodySize_);
}

void ReadWindow::filter(const std::uint8_t* raw, std::size_t count, bool endOfBody) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t next = raw[i];
        if (havePending_) {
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
