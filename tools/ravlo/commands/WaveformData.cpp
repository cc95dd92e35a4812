// SPDX-License-Identifier: MIT

#include "commands/WaveformData.h"

#include "platform/io/ByteOrder.h"

#include <stdexcept>
#include <vector>

namespace ravlo::cli {
namespace {

// Bit 0 of the header's flags: values are 8-bit.
constexpr std::uint32_t kFlagEightBit = 1;

// The format is little-endian whatever the host's order.
void putLe32(std::vector<char>& out, std::uint32_t v) {
    std::uint8_t bytes[4];
    ravlo::io::WriteLE32(bytes, v);
    out.insert(out.end(), bytes, bytes + sizeof bytes);
}

void putLe16(std::vector<char>& out, std::int16_t v) {
    std::uint8_t bytes[2];
    // The cast keeps the two's complement bits: -128 becomes 0xFF80 and is written as 80 FF.
    ravlo::io::WriteLE16(bytes, static_cast<std::uint16_t>(v));
    out.insert(out.end(), bytes, bytes + sizeof bytes);
}

std::uint32_t pairCount(const TSampleCache& cache) {
    // Integer division drops an unpaired last byte: 7 bytes give 3 pairs, and the writers then
    // read just the first 6.
    return static_cast<std::uint32_t>(cache.size() / 2);
}

bool eightBit(const WaveformDataFormat& format) {
    // Both writers call this first, so a bad width throws before anything is written or built.
    if (format.bits != 8 && format.bits != 16)
        throw std::invalid_argument("waveform data values are 8 or 16 bits");
    return format.bits == 8;
}

// Returns int so that callers can negate it for either width. Level 255 gives 127 or 32640, and
// both negations fit their signed types; level 1 gives 0 or 128.
int peak(std::uint8_t level, bool eight) {
    return eight ? WaveformDataPeak8(level) : WaveformDataPeak(level);
}

} // namespace

void WriteWaveformDat(std::ostream& out, const TSampleCache& cache,
                      const WaveformDataFormat& format) {
    const bool eight = eightBit(format);
    const std::uint32_t length = pairCount(cache);
    const std::size_t valueBytes = eight ? 1 : 2;
    std::vector<char> bytes;
    // Each index takes a minimum and a maximum per channel: 1000 indexes of 16-bit values need 24
    // + 1000 * 2 * 2 * 2 = 8024 bytes. Widening length first keeps the product out of 32-bit
    // arithmetic.
    bytes.reserve(kWaveformDataHeaderBytes +
                  std::size_t{length} * kWaveformDataChannels * 2 * valueBytes);
    // Readers find these six fields by position, so their order is fixed; at 4 bytes each they
    // fill the 24 header bytes.
    putLe32(bytes, static_cast<std::uint32_t>(kWaveformDataVersion));
    putLe32(bytes, eight ? kFlagEightBit : 0);
    putLe32(bytes, format.sampleRate);
    putLe32(bytes, format.samplesPerPixel);
    putLe32(bytes, length);
    putLe32(bytes, static_cast<std::uint32_t>(kWaveformDataChannels));
    // One cache byte is one channel of one index, left before right, and its minimum precedes its
    // maximum. Level 100 is stored as -12800, 12800 or as -50, 50.
    for (std::size_t i = 0; i < std::size_t{length} * 2; ++i) {
        const int max = peak(cache[i], eight);
        if (eight) {
            bytes.push_back(static_cast<char>(static_cast<std::int8_t>(-max)));
            bytes.push_back(static_cast<char>(static_cast<std::int8_t>(max)));
        } else {
            putLe16(bytes, static_cast<std::int16_t>(-max));
            putLe16(bytes, static_cast<std::int16_t>(max));
        }
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

nlohmann::ordered_json WaveformDataJson(const TSampleCache& cache,
                                        const WaveformDataFormat& format) {
    const bool eight = eightBit(format);
    const std::uint32_t length = pairCount(cache);
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    // Same order and values as the binary form. The length key counts indexes, not numbers: 3
    // indexes put 12 entries into data.
    for (std::size_t i = 0; i < std::size_t{length} * 2; ++i) {
        const int max = peak(cache[i], eight);
        data.push_back(-max);
        data.push_back(max);
    }
    return nlohmann::ordered_json{{"version", kWaveformDataVersion},
                                  {"channels", kWaveformDataChannels},
                                  {"sample_rate", format.sampleRate},
                                  {"samples_per_pixel", format.samplesPerPixel},
                                  {"bits", format.bits},
                                  {"length", length},
                                  {"data", std::move(data)}};
}

void WriteWaveformDat(std::ostream& out, const TSampleCache& cache, std::uint32_t sampleRate) {
    // The members not named keep their defaults from WaveformDataFormat.
    WriteWaveformDat(out, cache, WaveformDataFormat{.sampleRate = sampleRate});
}

nlohmann::ordered_json WaveformDataJson(const TSampleCache& cache, std::uint32_t sampleRate) {
    return WaveformDataJson(cache, WaveformDataFormat{.sampleRate = sampleRate});
}

} // namespace ravlo::cli
