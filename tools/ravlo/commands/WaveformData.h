#pragma once

// The sample picture in the "waveform data" format that web waveform players
// read (binary .dat and .json). Ours is always 2 channels, 16-bit values and
// 512 samples per pixel: one min/max pair per channel for every block, the
// level mapped symmetrically (max = level * 128, min = -max). The values
// are spectral levels, not sample peaks.

#include "renderer/Ravlo.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace ravlo::cli {

inline constexpr std::int32_t kWaveformDataVersion = 2;
inline constexpr std::int32_t kWaveformDataChannels = 2;
inline constexpr std::int32_t kWaveformDataSamplesPerPixel = 512;
inline constexpr std::int32_t kWaveformDataBits = 16;
inline constexpr std::size_t kWaveformDataHeaderBytes = 24;

// The 16-bit maximum a level maps to; the minimum is its negation.
constexpr std::int16_t WaveformDataPeak(std::uint8_t level) {
    return static_cast<std::int16_t>(level * 128);
}

// Every whole (left, right) pair of `cache` becomes one index; a final
// unpaired byte is left out, as the drawing leaves it out.
void WriteWaveformDat(std::ostream& out, const TSampleCache& cache, std::uint32_t sampleRate);
// Keys in the order the format lists them.
nlohmann::ordered_json WaveformDataJson(const TSampleCache& cache, std::uint32_t sampleRate);

} // namespace ravlo::cli
