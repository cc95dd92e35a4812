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
    // the decoding handle (for BASS_ChannelGetPosition) and the decoded length.
    std::function<void(DWORD handle, std::int64_t length)> step;
    // Once the decoding loop has ended normally, before the handle is freed.
    std::function<void()> decoded;
    // Asked at every step; true abandons the decode: the extraction ends at
    // once with an empty cache, so a part of a picture is never kept.
    std::function<bool()> cancelled;
};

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
