#include "commands/WaveformData.h"

#include <vector>

namespace ravlo::cli {
namespace {

// The format is little-endian whatever the host's order.
void putLe32(std::vector<char>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void putLe16(std::vector<char>& out, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
}

std::uint32_t pairCount(const TSampleCache& cache) {
    return static_cast<std::uint32_t>(cache.size() / 2);
}

} // namespace

void WriteWaveformDat(std::ostream& out, const TSampleCache& cache, std::uint32_t sampleRate) {
    const std::uint32_t length = pairCount(cache);
    std::vector<char> bytes;
    bytes.reserve(kWaveformDataHeaderBytes + std::size_t{length} * kWaveformDataChannels * 4);
    putLe32(bytes, static_cast<std::uint32_t>(kWaveformDataVersion));
    putLe32(bytes, 0); // flags: bit 0 clear, 16-bit values
    putLe32(bytes, sampleRate);
    putLe32(bytes, static_cast<std::uint32_t>(kWaveformDataSamplesPerPixel));
    putLe32(bytes, length);
    putLe32(bytes, static_cast<std::uint32_t>(kWaveformDataChannels));
    for (std::size_t i = 0; i < std::size_t{length} * 2; ++i) {
        const std::int16_t peak = WaveformDataPeak(cache[i]);
        putLe16(bytes, static_cast<std::int16_t>(-peak));
        putLe16(bytes, peak);
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

nlohmann::ordered_json WaveformDataJson(const TSampleCache& cache, std::uint32_t sampleRate) {
    const std::uint32_t length = pairCount(cache);
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < std::size_t{length} * 2; ++i) {
        const std::int16_t peak = WaveformDataPeak(cache[i]);
        data.push_back(-peak);
        data.push_back(peak);
    }
    return nlohmann::ordered_json{
        {"version", kWaveformDataVersion}, {"channels", kWaveformDataChannels},
        {"sample_rate", sampleRate},       {"samples_per_pixel", kWaveformDataSamplesPerPixel},
        {"bits", kWaveformDataBits},       {"length", length},
        {"data", std::move(data)}};
}

} // namespace ravlo::cli
