// SPDX-License-Identifier: MIT
//
// Fuzz target: arbitrary bytes as the start of an audio file, with the ID3v2
// tags in front of the audio skipped. The audio start found lies within the
// file, behind whole tag headers, and at bytes that are no tag header; where
// a demuxer is opened, so that it parses no tag, lies within the file too,
// and where both answer, the demuxer never starts before the audio.

#include "LeadingTags.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const auto parsable = ravlo::audio::EndOfParsableLeadingTags(in);
    if (parsable && (*parsable < 0 || static_cast<std::size_t>(*parsable) > size)) {
        std::abort();
    }
    const auto start = ravlo::audio::EndOfLeadingId3v2Tags(in);
    if (start && parsable && *parsable > *start) {
        std::abort();
    }
    if (!start) {
        return 0;
    }
    // The reader answers only after reading ten bytes at the audio start.
    if (*start < 0 || static_cast<std::size_t>(*start) + 10 > size) {
        std::abort();
    }
    if (std::memcmp(data + *start, "ID3", 3) == 0) {
        std::abort(); // a tag header is never taken for the audio
    }
    if (*start > 0 && std::memcmp(data, "ID3", 3) != 0) {
        std::abort(); // no tag in front: the audio starts at once
    }
    return 0;
}
