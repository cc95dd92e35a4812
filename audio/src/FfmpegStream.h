// SPDX-License-Identifier: MIT

#pragma once

// File streams decoded through FFmpeg: whatever libavformat can open and
// libavcodec can decode, converted to interleaved float, wider layouts mixed
// down to stereo.

#include "ByteSource.h"
#include "FrameSource.h"

#include <memory>
#include <string>

namespace ravlo::audio {

// Null when the file cannot be opened or has no decodable audio stream.
// With `preScan`, the length is counted from the file's packets (exact for
// the common formats); otherwise it is the container's estimate.
std::unique_ptr<FrameSource> OpenFfmpegStream(const std::string& path, bool preScan);
// The same over bytes from anywhere; `bytes` is read only while opening and
// through the returned stream, which must not outlive it.
std::unique_ptr<FrameSource> OpenFfmpegStream(const ByteSource& bytes, bool preScan);

} // namespace ravlo::audio
