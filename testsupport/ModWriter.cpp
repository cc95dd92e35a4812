// SPDX-License-Identifier: MIT

#include "testsupport/ModWriter.h"

#include <cstring>

namespace ravlo::test {

namespace {

// Lays out a whole module in one zero-filled buffer and then writes only the fields that differ
// from zero, so untouched sample headers, orders and cells stay empty. The order of the parts is
// title, sample headers, song table, pattern, sample data, and each offset is derived from the
// sizes before it. putBe16 and putCell write at given offsets without a bounds check, so the
// buffer must have its full size before they run.
constexpr std::size_t kSampleHeaders = 31;
constexpr std::size_t kSampleHeaderBytes = 30;
constexpr std::size_t kRows = 64;
constexpr std::size_t kTracks = 4;
constexpr std::size_t kSampleBytes = 32;
constexpr unsigned kPeriodC3 = 214;

void putBe16(std::vector<std::uint8_t>& out, std::size_t at, unsigned value) {
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Packs a cell into four bytes, with the sample number split over the high halves of the first and
// third. Sample 1 with period 214 and no effect gives 0x00, 0xD6, 0x10, 0x00. The period must fit
// in 12 bits and the effect in 4, or they spill into the sample's bits.
void putCell(std::vector<std::uint8_t>& out, std::size_t patternStart, std::size_t row,
             std::size_t track, unsigned sample, unsigned period, unsigned effect, unsigned param) {
    const std::size_t at = patternStart + (row * kTracks + track) * 4;
    out[at] = static_cast<std::uint8_t>((sample & 0xF0) | (period >> 8));
    out[at + 1] = static_cast<std::uint8_t>(period & 0xFF);
    out[at + 2] = static_cast<std::uint8_t>(((sample & 0x0F) << 4) | effect);
    out[at + 3] = static_cast<std::uint8_t>(param);
}

} // namespace

std::vector<std::uint8_t> MakeTrackerModule() {
    // 20 + 930 + 2 + 128 + 4 = 1084 bytes, followed by 1024 of pattern and 32 of sample.
    const std::size_t headerBytes = 20 + kSampleHeaders * kSampleHeaderBytes + 2 + 128 + 4;
    const std::size_t patternBytes = kRows * kTracks * 4;
    std::vector<std::uint8_t> out(headerBytes + patternBytes + kSampleBytes, 0);
    std::memcpy(out.data(), "ravlo test song", 15);

    const std::size_t sample1 = 20;
    std::memcpy(&out[sample1], "square", 6);
    putBe16(out, sample1 + 22, kSampleBytes / 2); // length in words
    out[sample1 + 24] = 0;                        // finetune
    out[sample1 + 25] = 64;                       // volume
    putBe16(out, sample1 + 26, 0);                // loop start (words)
    putBe16(out, sample1 + 28, kSampleBytes / 2); // loop length (words): the whole sample

    const std::size_t song = 20 + kSampleHeaders * kSampleHeaderBytes;
    out[song] = 1; // one order
    out[song + 1] = 127;
    out[song + 2] = 0; // order 0 plays pattern 0
    std::memcpy(&out[song + 2 + 128], "M.K.", 4);

    const std::size_t pattern = headerBytes;
    putCell(out, pattern, 0, 0, 1, kPeriodC3, 0, 0); // track 0 is panned left
    putCell(out, pattern, 0, 1, 1, kPeriodC3, 0, 0); // track 1 is panned right
    // Rows count from 0 and row 31 still plays before the jump, which makes 32 rows.
    putCell(out, pattern, 31, 0, 0, 0, 0xB, 0);      // position jump back to order 0

    const std::size_t data = headerBytes + patternBytes;
    for (std::size_t i = 0; i < kSampleBytes; ++i) {
        // Samples are signed bytes: sixteen of 100, then sixteen of -100, stored as 156. One loop
        // is thus one square-wave period.
        out[data + i] = static_cast<std::uint8_t>(i < kSampleBytes / 2 ? 100 : -100);
    }
    return out;
}

} // namespace ravlo::test
