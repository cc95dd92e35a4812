// SPDX-License-Identifier: MIT
//
// The calling-thread extraction serves the program's message processing and
// stops where the program gave up on its main-thread work: no samples then,
// so the entry points store and draw nothing.

#include "SyntheticLibrary.h"
#include "platform/threads/ProcessMessages.h"
#include "renderer/Ravlo.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace ravlo::test {
namespace {

// Ends the hook and the flag whatever the test did.
struct ServedMessages {
    int calls = 0;
    int abandonAt = 0; // the call that abandons the work; 0: none
    ServedMessages() {
        SetProcessMessagesHook([this] {
            if (++calls == abandonAt) {
                SetMainThreadWorkAbandoned(true);
            }
        });
    }
    ~ServedMessages() {
        SetProcessMessagesHook({});
        SetMainThreadWorkAbandoned(false);
    }
};

TEST(MainThreadWork, AbandonedWhileServedTheDecodeStopsThereWithNoSamples) {
    struct Case {
        int abandonAt;
        bool samples;
    };
    for (const Case c : {Case{0, true}, Case{1, false}, Case{5, false}}) {
        SyntheticRecording recording;
        recording.frames = 512 * 2000; // 4000 cache bytes: 100 servings
        SyntheticLibrary library(recording);
        ServedMessages served;
        served.abandonAt = c.abandonAt;
        TSampleCache cache;
        ExtractionResult result{};
        ExtractSamples("long.flac", cache, result);
        EXPECT_EQ(cache.empty(), !c.samples) << c.abandonAt;
        EXPECT_TRUE(library.Released()) << c.abandonAt;
        if (c.samples) {
            EXPECT_EQ(served.calls, 100);
        } else {
            // Stopped at the step after the one that abandoned it.
            EXPECT_EQ(served.calls, c.abandonAt);
            EXPECT_LT(library.FramesConsumed(), recording.frames);
        }
    }
}

} // namespace
} // namespace ravlo::test
