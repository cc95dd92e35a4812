// SPDX-License-Identifier: MIT

#pragma once

// The one extraction algorithm behind both ExtractSamples variants: the
// routine serves the message queue at each progress step, the render thread
// reports progress there instead.

#include "audio/bass.h"
#include "renderer/Ravlo.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ravlo::detail {

struct SampleExtractionHooks {
    // After the handle is open and the cache sized, before the first block.
    std::function<void()> started;
    // Every time the count of cache bytes written is a multiple of 40, with
    // the bytes decoded so far and the decoded length. A decode in segments
    // calls it on the calling thread whenever a worker has done 20 more
    // blocks, with the decoded bytes of all of them.
    std::function<void(QWORD decoded, std::int64_t length)> step;
    // Once the decoding loop has ended normally, before the handle is freed.
    std::function<void()> decoded;
    // Asked at every step; true abandons the decode: the extraction ends at
    // once with an empty cache, so a part of a picture is never kept.
    std::function<bool()> cancelled;
    // A decode in segments: on worker `worker`'s own thread after each 20
    // blocks it decoded. Tests hold the workers there.
    std::function<void(unsigned worker)> workerBatch;
    // A decode in segments, on the calling thread: every worker has been
    // told to stop (the decode ended, failed or was cancelled) and is about
    // to be waited for. Tests release held workers here.
    std::function<void()> stopping;
    // The workers a decode in segments may use; 0: ExtractionThreads().
    unsigned threads = 0;
    // The fewest blocks worth a segment; 0: the renderer's own. Tests split
    // short recordings with it.
    std::int64_t minSegmentBlocks = 0;
};

// Both free calls on every handle, whichever kind it is.
struct HandleRelease {
    explicit HandleRelease(DWORD Handle) : handle(Handle) {}
    DWORD handle;
    ~HandleRelease();
    HandleRelease(const HandleRelease&) = delete;
    HandleRelease& operator=(const HandleRelease&) = delete;
};

// The extraction's opening calls: a module first, then a stream, with the
// extraction's flags less `without`; 0 when neither opens.
DWORD OpenForDecoding(const std::string& FileName, DWORD without = 0);

// One data request; a failure, also an exception, reads as the end (0).
DWORD RequestData(DWORD handle, float* buffer, DWORD request);

// Requires BassLoaded. Cache ends as the sample picture, or empty when the
// file cannot be decoded, holds more blocks than cacheLimit bytes of
// picture (at most kMaxSampleCacheBytes; tests pass less) or the decode was
// cancelled; exceptions (also from the hooks) end the extraction and leave
// Cache with the levels written until then.
ravlo::ExtractionResult RunSampleExtraction(const std::string& FileName, TSampleCache& Cache,
                                            const SampleExtractionHooks& hooks,
                                            std::size_t cacheLimit = ravlo::kMaxSampleCacheBytes);

// The progress of a decode in percent, from the decoded byte position and
// the length; 0 to 100 whatever the two say.
double SamplingPercent(QWORD position, std::int64_t length);

} // namespace ravlo::detail
