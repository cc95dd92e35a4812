// SPDX-License-Identifier: MIT

#pragma once

// A decoder that yields interleaved float frames of at most two channels.

#include <cstddef>
#include <cstdint>

namespace ravlo::audio {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    FrameSource() = default;
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

    // 1 or 2.
    virtual std::size_t channels() const = 0;
    virtual std::uint32_t sampleRate() const = 0;
    // Bits per sample of the source data, 0 when not applicable.
    virtual std::uint32_t sourceResolution() const { return 0; }
    // Frames the whole decode yields; -1 when unknown.
    virtual std::int64_t lengthFrames() const = 0;
    // Writes up to `frames` frames to `out`; fewer only at the end, 0 after it.
    virtual std::size_t read(float* out, std::size_t frames) = 0;
    // Afterwards read() yields exactly what a decode from the start yields
    // from frame `frame` on (nothing at or past the end). Returns false when the
    // source cannot go there; it is then left where it ended up.
    virtual bool seek(std::int64_t frame) = 0;
    // Returns true when seek() decodes only a short stretch before the frame;
    // otherwise it decodes everything from the start.
    virtual bool seeksQuickly() const { return false; }
};

} // namespace ravlo::audio
