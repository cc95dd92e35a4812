// SPDX-License-Identifier: MIT

#pragma once

// A long recording decoded in stretches at once, each by a worker on its own
// decoding handle, the level pairs joined in order. The library places each
// worker at its stretch's first block exactly, so the picture is the one a
// single pass gives, byte for byte.

#include "SampleExtraction.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ravlo::detail {

struct SegmentedDecode {
    std::string fileName;
    DWORD firstHandle = 0;   // open at the start; the first worker decodes with it
    std::int64_t length = 0; // decoded bytes, at least the spectrum mode's minimum
    std::size_t channels = 2;
    std::uint64_t bound = 0; // the one pass's cache bound: it stops past it
    std::size_t limit = 0;   // the most a picture may hold
    unsigned workers = 1;    // started at once
    unsigned segments = 1;   // the recording is laid out in these
    // Threads the process lends (BorrowExtractionThread) join while the
    // decode runs.
    bool mayBorrow = false;
};

// The process's idle threads a segmented decode may borrow: one if any is
// offered (true), given back when the decode ends.
bool BorrowExtractionThread();
void ReturnExtractionThreads(unsigned count);
// Whether the calling thread's extractions may borrow.
bool ExtractionMayBorrow();

// The workers worth starting for a recording of `length` decoded bytes:
// each stretch must be long enough to repay opening and placing a handle.
// `minBlocks` 0 is the renderer's own minimum.
unsigned WorthwhileWorkers(std::int64_t length, std::size_t channels, unsigned wanted,
                           std::int64_t minBlocks = 0);

enum class SegmentedEnd : std::uint8_t {
    decoded,   // Cache holds the picture
    cancelled, // Cache is empty
    tooLong,   // Cache is empty
    retry,     // a worker could not open or place its handle: decode in one pass
};

// Cache ends as the picture; an exception from a hook stops every worker
// first and leaves Cache with the levels that follow each other from the
// start.
SegmentedEnd RunSegmentedDecode(const SegmentedDecode& decode, TSampleCache& Cache,
                                const SampleExtractionHooks& hooks);

} // namespace ravlo::detail
