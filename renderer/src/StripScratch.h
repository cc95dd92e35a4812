// SPDX-License-Identifier: MIT

#pragma once

// The drawing's large working memory, kept by the thread that draws from
// one drawing to the next. Allocated afresh each time, a few MB went back
// to the system at every drawing's end and had to be faulted in again at
// the next: more time than the drawing itself on a 577 x 313 picture.

#include "ColumnTable.h"
#include "WaveformPicture.h"
#include "platform/graphics/Blend.h"

#include <memory>
#include <vector>

namespace ravlo::detail {

struct StripScratch {
    // Per painting thread: the strip's sums, all zero between strips.
    std::vector<TPixel4> sums[2];
    bool clean[2] = {true, true};
    // The column sums the memo keeps.
    std::vector<TPixel4> memo;
    // The picture's description, and its horizontal kernel.
    PictureStorage picture;
    ColumnTable columns;
};

// The calling thread's scratch while it draws; a drawing started while
// another runs on the same thread (from a hook serving the message queue)
// gets scratch of its own.
class ScratchLease {
public:
    ScratchLease() {
        if (!inUse()) {
            inUse() = true;
            scratch_ = &kept();
        } else {
            own_ = std::make_unique<StripScratch>();
            scratch_ = own_.get();
        }
    }
    ~ScratchLease() {
        if (!own_) {
            inUse() = false;
        }
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    StripScratch& scratch() { return *scratch_; }

private:
    static StripScratch& kept() {
        thread_local StripScratch scratch;
        return scratch;
    }
    static bool& inUse() {
        thread_local bool used = false;
        return used;
    }

    StripScratch* scratch_ = nullptr;
    std::unique_ptr<StripScratch> own_;
};

} // namespace ravlo::detail
