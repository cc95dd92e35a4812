// SPDX-License-Identifier: MIT

#pragma once

// The sample picture in the "waveform data" format that web waveform players
// read (binary .dat and .json): always 2 channels, one min/max pair per
// channel for every index, the level mapped symmetrically (max from the
// level, min = -max). The values are spectral levels, not sample peaks.
// Values are 8-bit (max = level / 2) or 16-bit (max = level * 128); an index
// stands for 512 frames, or for one frame in the picture of a file too
// short for spectra.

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

struct WaveformDataFormat {
    std::uint32_t sampleRate = 0;
    std::uint32_t samplesPerPixel = kWaveformDataSamplesPerPixel;
    int bits = kWaveformDataBits; // 8 or 16
};

// The 16-bit maximum a level maps to; the minimum is its negation.
constexpr std::int16_t WaveformDataPeak(std::uint8_t level) {
    return static_cast<std::int16_t>(level * 128);
}

// The 8-bit maximum: levels reach 255, signed bytes 127, so one bit goes.
constexpr std::int8_t WaveformDataPeak8(std::uint8_t level) {
    return static_cast<std::int8_t>(level >> 1);
}

// Every whole (left, right) pair of `cache` becomes one index; a final
// unpaired byte is left out, as the drawing leaves it out.
void WriteWaveformDat(std::ostream& out, const TSampleCache& cache,
                      const WaveformDataFormat& format);
// Keys in the order the format lists them.
nlohmann::ordered_json WaveformDataJson(const TSampleCache& cache,
                                        const WaveformDataFormat& format);

// 16-bit values, 512 samples per pixel.
void WriteWaveformDat(std::ostream& out, const TSampleCache& cache, std::uint32_t sampleRate);
nlohmann::ordered_json WaveformDataJson(const TSampleCache& cache, std::uint32_t sampleRate);

} // namespace ravlo::cli
