// SPDX-License-Identifier: MIT
//
// Fuzz target: arbitrary bytes as an MP3 file whose LAME/Xing info header
// gives its length. The file reader and the header reader over the same
// bytes must agree, and a length given is one the header can describe.

#include "Mp3InfoHeader.h"
#include "testsupport/FuzzInput.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    // The header alone, as if the whole input were the file's audio.
    const auto direct = ravlo::audio::Mp3InfoLength(bytes, size);
    // At most 2^32 - 1 frames of 1152 samples each.
    constexpr std::int64_t kMostSamples = std::int64_t{0xFFFFFFFF} * 1152;
    if (direct && (*direct <= 0 || *direct > kMostSamples)) {
        std::abort();
    }
    ravlo::test::writeFuzzScratchFile(data, size);
    const auto fromFile = ravlo::audio::Mp3InfoLengthOfFile(ravlo::test::fuzzScratchFile());
    if (fromFile && (*fromFile <= 0 || *fromFile > kMostSamples)) {
        std::abort();
    }
    // Without leading tags or a trailing ID3v1 tag, the file holds just the
    // frame: within the probe the file reader sees the same bytes.
    const bool plain = size >= 3 && data[0] != 'I';
    const bool noId3v1 = size < 128 || data[size - 128] != 'T';
    if (plain && noId3v1 && size <= 512 && direct != fromFile) {
        std::abort();
    }
    return 0;
}
