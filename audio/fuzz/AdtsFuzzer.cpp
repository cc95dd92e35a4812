// SPDX-License-Identifier: MIT
//
// Fuzz target: arbitrary bytes as a raw AAC (ADTS) file whose frames are
// counted by walking their headers. A count is given only for a whole chain
// of frames, so it can never exceed what seven-byte headers allow.

#include "AdtsFrames.h"
#include "testsupport/FuzzInput.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ravlo::test::writeFuzzScratchFile(data, size);
    const auto frames = ravlo::audio::CountAdtsFrames(ravlo::test::fuzzScratchFile());
    if (frames && (*frames <= 0 || *frames > static_cast<std::int64_t>(size / 7))) {
        std::abort();
    }
    return 0;
}
