#pragma once

// The one extraction algorithm behind both ExtractSamples variants: the
// routine serves the message queue at each progress step, the render thread
// reports progress there instead.

#include "audio/bass.h"
#include "renderer/Ravlo.h"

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
};

// Requires BassLoaded. Cache ends as the sample picture, or empty when the
// file cannot be decoded; exceptions (also from the hooks) end the
// extraction and leave Cache with the levels written until then.
void RunSampleExtraction(const std::string& FileName, TSampleCache& Cache,
                         const SampleExtractionHooks& hooks);

} // namespace ravlo::detail
