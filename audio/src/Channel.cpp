// SPDX-License-Identifier: MIT

#include "Channel.h"

#include "Decoders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ravlo::audio {

namespace {
// Serves a source's float frames as samples or FFT magnitudes, through one read-ahead buffer. Both
// kinds of request call fill() to gather frames at pendingStart_, use them, then call consume() to
// drop them and advance the position. active() fills without consuming, so the frame it probes
// stays for the next request. Once the source runs dry, sourceEnded_ stops further reads until a
// seek succeeds.
constexpr DWORD kFftTypeMask = 0x0Fu; // FFT size selector: 0 = 512 points
constexpr DWORD kByteCountMask = 0x0FFFFFFFu;
constexpr DWORD kFailed = static_cast<DWORD>(-1);
// Caps one read-ahead so a huge request cannot make the channel hold much.
constexpr std::size_t kMaxRequestFrames = 1 << 16;

// The scale is symmetric: 1.0 gives 32767, -1.0 gives -32767, and louder input is clamped first so
// the cast cannot overflow.
std::int16_t toInt16(float v) {
    const float scaled = std::round(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
    return static_cast<std::int16_t>(scaled);
}
} // namespace

// The channel count is read from source_, not from the moved-from parameter, so source_ must be
// initialised before channels_.
Channel::Channel(ChannelKind kind, std::unique_ptr<FrameSource> source, DWORD flags)
    : kind_(kind), source_(std::move(source)), flags_(flags),
      channels_(std::clamp<std::size_t>(source_->channels(), 1, 2)) {}

// Uses the creation format, not that of a request: a stereo frame is 8 bytes as float and 4 as
// 16-bit. Lengths, seek positions and spectrum byte counts are in this unit.
std::size_t Channel::frameBytes() const {
    return channels_ * ((flags_ & BASS_SAMPLE_FLOAT) ? sizeof(float) : sizeof(std::int16_t));
}

std::int64_t Channel::lengthBytes() const {
    const std::int64_t frames = source_->lengthFrames();
    return frames < 0 ? -1 : frames * static_cast<std::int64_t>(frameBytes());
}

// Has to try a read, because sourceEnded_ is set only after the source returns nothing. Right
// after the last frame is consumed, this already reports false.
bool Channel::active() {
    return fill(1) > 0;
}

void Channel::info(BASS_CHANNELINFO& out) const {
    out = {};
    out.freq = source_->sampleRate();
    out.chans = static_cast<DWORD>(channels_);
    out.flags = flags_ | (source_->seeksQuickly() ? BASS_INFO_QUICKSEEK : 0u);
    out.ctype = kind_ == ChannelKind::Music ? BASS_CTYPE_MUSIC : BASS_CTYPE_STREAM;
    out.origres = source_->sourceResolution();
}

// Makes up to `frames` frames available from pendingStart_ and returns how many there are; fewer
// than asked means the source has ended.
std::size_t Channel::fill(std::size_t frames) {
    std::size_t buffered = (pendingEnd_ - pendingStart_) / channels_;
    if (buffered >= frames || sourceEnded_) {
        return std::min(buffered, frames);
    }
    const std::size_t needed = frames * channels_;
    if (needed > pendingCapacity_) {
        auto grown = std::make_unique_for_overwrite<float[]>(needed);
        std::copy(pending_.get() + pendingStart_, pending_.get() + pendingEnd_, grown.get());
        pending_ = std::move(grown);
        pendingCapacity_ = needed;
    } else if (pendingStart_ > 0) {
        // Moves the unread frames to the front so that the request fits the capacity. The regions
        // may overlap, which a forward copy to a lower address allows.
        std::copy(pending_.get() + pendingStart_, pending_.get() + pendingEnd_, pending_.get());
    }
    pendingEnd_ -= pendingStart_;
    pendingStart_ = 0;
    // A short read is not the end; only a read of zero frames is.
    while (buffered < frames) {
        const std::size_t got = source_->read(pending_.get() + pendingEnd_, frames - buffered);
        if (got == 0) {
            sourceEnded_ = true;
            break;
        }
        buffered += got;
        pendingEnd_ += got * channels_;
    }
    return buffered;
}

void Channel::consume(std::size_t frames) {
    pendingStart_ += frames * channels_;
    consumedFrames_ += frames;
    if (pendingStart_ == pendingEnd_) {
        pendingStart_ = pendingEnd_ = 0;
    }
}

DWORD Channel::getData(void* buffer, DWORD length) {
    if (!buffer) {
        return kFailed;
    }
    // Tested first because the low bits of an FFT request are options, not a byte count:
    // 0x80000010 asks for one 512-point FFT per channel.
    if (length & BASS_DATA_FFT512) {
        if ((length & kFftTypeMask) != 0) {
            return kFailed; // only the 512-point FFT is provided
        }
        return getSpectrum(static_cast<float*>(buffer), (length & BASS_DATA_FFT_INDIVIDUAL) != 0);
    }
    const bool asFloat = (length & BASS_DATA_FLOAT) || (flags_ & BASS_SAMPLE_FLOAT);
    // The mask strips the flag bits, so 0x40001000 asks for 4096 bytes of float data.
    return getSamples(buffer, length & kByteCountMask, asFloat);
}

int Channel::setPosition(std::uint64_t bytes) {
    // The length may be an estimate: only the decode says where the end is.
    const std::uint64_t frame = bytes / frameBytes();
    if (frame > static_cast<std::uint64_t>(INT64_MAX)) {
        return BASS_ERROR_POSITION;
    }
    // Whatever happens below, the read-ahead belongs to the old position.
    pendingStart_ = pendingEnd_ = 0;
    if (!source_->seek(static_cast<std::int64_t>(frame))) {
        // After a failed seek the channel acts as if at its end: the buffer is empty and fill()
        // reads nothing more.
        sourceEnded_ = true;
        return BASS_ERROR_POSITION;
    }
    sourceEnded_ = false;
    consumedFrames_ = frame;
    return BASS_OK;
}

DWORD Channel::getSpectrum(float* out, bool perChannel) {
    // Near the end this may be fewer than 512 frames; the transform pads the rest with zeros.
    const std::size_t frames = fill(kFftSize);
    if (frames == 0) {
        return 0;
    }
    const float* data = pending_.get() + pendingStart_;
    if (perChannel || channels_ == 1) {
        // A channel exists only once the decoder module is loaded.
        if (!spectrum_) {
            spectrum_ = Decoders()->makeSpectrum(channels_);
        }
        spectrum_->magnitudes(data, frames, out);
    } else {
        // Kept apart from spectrum_, since a transform's channel count is fixed when it is made
        // and this one takes the mono mix.
        if (!mixedSpectrum_) {
            mixedSpectrum_ = Decoders()->makeSpectrum(1);
        }
        float mono[kFftSize];
        for (std::size_t i = 0; i < frames; ++i) {
            mono[i] = 0.5f * (data[2 * i] + data[2 * i + 1]);
        }
        mixedSpectrum_->magnitudes(mono, frames, out);
    }
    consume(frames);
    // Reports audio consumed, not magnitudes written: 512 stereo 16-bit frames count as 2048
    // bytes.
    return static_cast<DWORD>(frames * frameBytes());
}

DWORD Channel::getSamples(void* out, DWORD bytes, bool asFloat) {
    const std::size_t sampleBytes = asFloat ? sizeof(float) : sizeof(std::int16_t);
    // Partial frames are dropped: 10 bytes of 16-bit stereo give 2 frames, so 8 bytes. A request
    // above 65536 frames is cut short, so a short result alone does not mean the end.
    const std::size_t wanted =
        std::min<std::size_t>(bytes / (sampleBytes * channels_), kMaxRequestFrames);
    const std::size_t frames = fill(wanted);
    const float* data = pending_.get() + pendingStart_;
    const std::size_t samples = frames * channels_;
    if (asFloat) {
        std::memcpy(out, data, samples * sizeof(float));
    } else {
        auto* dst = static_cast<std::int16_t*>(out);
        for (std::size_t i = 0; i < samples; ++i) {
            dst[i] = toInt16(data[i]);
        }
    }
    consume(frames);
    return static_cast<DWORD>(samples * sampleBytes);
}

} // namespace ravlo::audio
