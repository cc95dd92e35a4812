// SPDX-License-Identifier: MIT

#pragma once

// One decoding channel: a frame source, the read-ahead that answers "is data
// left", and the data requests (float samples, 16-bit samples, spectra).
// A channel is used by one thread at a time; nothing here is shared.

#include "BlockSpectrum.h"
#include "FrameSource.h"
#include "audio/bass.h"

#include <cstdint>
#include <memory>

namespace ravlo::audio {

enum class ChannelKind { Stream, Music };

class Channel {
public:
    Channel(ChannelKind kind, std::unique_ptr<FrameSource> source, DWORD flags);

    ChannelKind kind() const { return kind_; }
    // Bytes of decoded data in the channel's sample format; -1 unknown.
    std::int64_t lengthBytes() const;
    std::uint64_t positionBytes() const { return consumedFrames_ * frameBytes(); }
    bool active();
    void info(BASS_CHANNELINFO& out) const;
    // BASS_ChannelGetData semantics; returns (DWORD)-1 for a request it
    // does not support.
    DWORD getData(void* buffer, DWORD length);
    // BASS_ChannelSetPosition in bytes: BASS_OK or the error code.
    int setPosition(std::uint64_t bytes);

private:
    std::size_t frameBytes() const;
    // Reads ahead until `frames` frames are buffered or the source ended.
    std::size_t fill(std::size_t frames);
    void consume(std::size_t frames);
    DWORD getSpectrum(float* out, bool perChannel);
    DWORD getSamples(void* out, DWORD bytes, bool asFloat);

    ChannelKind kind_;
    std::unique_ptr<FrameSource> source_;
    DWORD flags_;
    std::size_t channels_;
    // Read-ahead, interleaved frames: floats [pendingStart_, pendingEnd_) of
    // a buffer that grows to the largest request and is never zero-filled,
    // since every float of a long file passes through it.
    std::unique_ptr<float[]> pending_;
    std::size_t pendingCapacity_ = 0;
    std::size_t pendingStart_ = 0;
    std::size_t pendingEnd_ = 0;
    bool sourceEnded_ = false;
    std::uint64_t consumedFrames_ = 0;
    // Planned on the first request: one transform per channel, and one of
    // the channels' mean for a combined spectrum.
    std::unique_ptr<BlockSpectrum> spectrum_;
    std::unique_ptr<BlockSpectrum> mixedSpectrum_;
};

} // namespace ravlo::audio
