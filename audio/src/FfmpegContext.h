// SPDX-License-Identifier: MIT

#pragma once

// RAII owners for the FFmpeg objects and the one way files are opened, shared
// by the decoder and the length scan.

#include "ByteSource.h"

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace ravlo::audio::detail {

struct FormatCloser {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecFreer {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct SwrFreer {
    void operator()(SwrContext* p) const { swr_free(&p); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;

class InputIo;

// A demuxer over one reader of a ByteSource, with the reader it reads
// through; the demuxer is closed first.
class AudioInput {
public:
    AudioInput();
    AudioInput(AudioInput&&) noexcept;
    AudioInput& operator=(AudioInput&&) noexcept;
    ~AudioInput();

    AVFormatContext* get() const { return format_.get(); }
    AVFormatContext* operator->() const { return format_.get(); }
    AVFormatContext& operator*() const { return *format_; }
    explicit operator bool() const { return format_ != nullptr; }

    // Called for every packet of the stream being decoded: the demuxer may
    // read only so far past the last one, so bytes that never form a packet
    // (a large file of zeros, a frame that never ends) stop being read.
    void packetArrived();

private:
    friend AudioInput OpenAudioInput(const ByteSource& bytes);
    std::unique_ptr<InputIo> io_;
    FormatPtr format_;
};

// Opens the demuxer behind the ID3v2 tags at the start of `bytes`, which
// FFmpeg therefore never parses (it would trust the sizes their compressed
// frames declare); a tag that runs past the end refuses the bytes.
// The demuxer reads nothing but these bytes: other files and protocols that
// a playlist-like container names are refused. Empty when the demuxer does
// not take the bytes or finds no stream parameters.
AudioInput OpenAudioInput(const ByteSource& bytes);

// Frames of the decoded stream, taking the container's sample-rate units.
std::int64_t ToFrames(std::int64_t ts, AVRational timeBase, int sampleRate);

} // namespace ravlo::audio::detail
