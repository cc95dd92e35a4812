// SPDX-License-Identifier: MIT

#pragma once

// The decoders live in a module of their own, loaded on the first request
// for a channel. FFmpeg brings a hundred-odd libraries that take ~80 ms to
// load and relocate; a program that starts the library only to read cached
// samples, or to edit tags, should never pay for them.

#include "BlockSpectrum.h"
#include "FrameSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace ravlo::audio {

// Both sides are built together from this header, so C++ types may cross.
struct DecoderTable {
    // See OpenFfmpegStream.
    std::unique_ptr<FrameSource> (*openStream)(const std::string& path, bool preScan);
    // See OpenModule.
    std::unique_ptr<FrameSource> (*openModule)(std::span<const std::uint8_t> data,
                                               std::uint32_t sampleRate);
    // Returns false when a file of `fileSize` bytes that starts with `header` is
    // surely no module, so a stream need not be read whole to find out.
    bool (*mayBeModule)(std::span<const std::uint8_t> header, std::uint64_t fileSize);
    // Header bytes mayBeModule wants to decide.
    std::size_t moduleProbeBytes;
    std::unique_ptr<BlockSpectrum> (*makeSpectrum)(std::size_t channels);
};

// The decoder module's file name, looked for beside the library itself.
inline constexpr const char* kDecoderModuleName = RAVLO_DECODER_MODULE;
// Its one exported symbol, a `const DecoderTable* (*)()`.
inline constexpr const char* kDecoderTableSymbol = "ravlo_bass_decoder_table";

// Loads the module once; null (every time) when it cannot be loaded.
const DecoderTable* Decoders();

} // namespace ravlo::audio
