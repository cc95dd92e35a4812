// SPDX-License-Identifier: MIT

#include "TesterBuffers.h"

#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {

// Lock guards both other fields. Counts.Live stays 0 in here; bufferCounts fills it in from the
// set.
struct TRegistry {
    std::mutex Lock;
    std::unordered_set<void*> Live;
    TBufferCounts Counts;
};

TRegistry& bufferRegistry() {
    static TRegistry registry;
    return registry;
}

} // namespace

char* allocateBuffer(std::size_t bytes) {
    // A request for 0 bytes still gets one, so nullptr means failure only; Sizes records the 0.
    void* buffer = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (buffer == nullptr) {
        return nullptr;
    }
    TRegistry& registry = bufferRegistry();
    const std::lock_guard lock(registry.Lock);
    registry.Live.insert(buffer);
    ++registry.Counts.Allocated;
    registry.Counts.Sizes.push_back(bytes);
    return static_cast<char*>(buffer);
}

bool releaseBuffer(void* buffer) {
    if (buffer == nullptr) {
        return true;
    }
    TRegistry& registry = bufferRegistry();
    {
        const std::lock_guard lock(registry.Lock);
        // The entry goes before the memory does: once freed, the address could be handed out again
        // and the new buffer's entry erased instead.
        if (registry.Live.erase(buffer) == 0) {
            ++registry.Counts.Refused;
            return false;
        }
        ++registry.Counts.Released;
    }
    std::free(buffer);
    return true;
}

TBufferCounts bufferCounts() {
    TRegistry& registry = bufferRegistry();
    const std::lock_guard lock(registry.Lock);
    TBufferCounts counts = registry.Counts;
    counts.Live = registry.Live.size();
    return counts;
}

void resetBufferHistory() {
    TRegistry& registry = bufferRegistry();
    const std::lock_guard lock(registry.Lock);
    // This zeroes the counters too: a buffer made before and released after gives Released 1 with
    // Allocated 0.
    registry.Counts = TBufferCounts{};
}
