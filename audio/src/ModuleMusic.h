// SPDX-License-Identifier: MIT

#pragma once

// Tracker modules (MOD, S3M, XM, IT and the rest) rendered by libopenmpt.

#include "FrameSource.h"

#include <cstdint>
#include <memory>
#include <span>

namespace ravlo::audio {

// Modules larger than this are refused: real ones are far smaller.
inline constexpr std::size_t kMaxModuleBytes = 64u << 20;

// Null unless `data` is a module libopenmpt recognises and loads. The song
// plays once and ends where it would jump back to a part already played.
std::unique_ptr<FrameSource> OpenModule(std::span<const std::uint8_t> data,
                                        std::uint32_t sampleRate);

} // namespace ravlo::audio
