// SPDX-License-Identifier: MIT

#include "FfmpegStream.h"

#include "FfmpegContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}
#include "PreScan.h"
#include "Preroll.h"

namespace ravlo::audio {

namespace {

using namespace detail;

class FfmpegStream final : public FrameSource {
public:
    // `bytes` outlives the stream; `owned` keeps them alive when the
    // stream is their only user.
    bool open(const ByteSource& bytes, std::shared_ptr<const ByteSource> owned, bool preScan);

    std::size_t channels() const override {
        return static_cast<std::size_t>(outLayout_.nb_channels);
    }
    std::uint32_t sampleRate() const override {
        return static_cast<std::uint32_t>(codec_->sample_rate);
    }
    std::uint32_t sourceResolution() const override { return resolution_; }
    std::int64_t lengthFrames() const override { return lengthFrames_; }
    std::size_t read(float* out, std::size_t frames) override;
    bool seek(std::int64_t frame) override;
    bool seeksQuickly() const override { return seekBehaviour_.exact; }

    // Channel layouts can own memory and have no RAII owner here, unlike the other FFmpeg objects.
    ~FfmpegStream() override {
        av_channel_layout_uninit(&outLayout_);
        av_channel_layout_uninit(&swrLayout_);
    }

private:
    // The demuxer and decoder as a fresh open leaves them, at the start.
    bool openDecoder(bool ownTimestamps);
    bool skipFrames(std::int64_t frames);
    // The next packet of the stream, from the pre-roll queue first; false
    // at the end of the file.
    bool nextPacket();
    bool discardBeforeTarget(const AVFrame& frame);
    bool decodeMore();
    bool convert(const AVFrame& frame);
    bool setupResampler(const AVFrame& frame);

    AudioInput format_;
    CodecPtr codec_;
    PacketPtr packet_;
    FramePtr frame_;
    SwrPtr swr_;
    int streamIndex_ = -1;
    AVChannelLayout outLayout_{};
    // Input shape the resampler was built for; a change mid-stream rebuilds it.
    int swrFormat_ = -1;
    int swrRate_ = 0;
    AVChannelLayout swrLayout_{};
    std::uint32_t resolution_ = 0;
    std::int64_t lengthFrames_ = -1;
    // Converted frames not yet read: floats [decodedStart_, decodedEnd_). Grows
    // to the largest decoded frame and is never zero-filled.
    std::unique_ptr<float[]> decoded_;
    std::size_t decodedCapacity_ = 0;
    std::size_t decodedStart_ = 0;
    std::size_t decodedEnd_ = 0;
    bool draining_ = false;
    bool finished_ = false;
    // Where the demuxer reads from; a seek opens it again.
    const ByteSource* bytes_ = nullptr;
    std::shared_ptr<const ByteSource> ownedBytes_;
    const AVCodec* decoder_ = nullptr;
    // Nothing has been read from format_ since it was opened.
    bool untouched_ = false;
    SeekBehaviour seekBehaviour_;
    // After a quick seek: decoded frames before discardUntil_ are dropped.
    // Packets carry their start frame as timestamp, counted on from
    // nextPacketStart_, so each decoded frame says where it belongs.
    bool discarding_ = false;
    std::int64_t discardUntil_ = 0;
    std::int64_t nextPacketStart_ = 0;
    std::int64_t nextFrameStart_ = 0;
    std::deque<QueuedPacket> queued_;
};

void quietLibraries() {
    static std::once_flag once;
    // Damaged files are normal input here; their complaints are not ours to print.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::int64_t estimateFrames(const AVFormatContext& format, const AVStream& stream, int rate) {
    if (stream.duration > 0 && stream.duration != AV_NOPTS_VALUE) {
        return ToFrames(stream.duration, stream.time_base, rate);
    }
    if (format.duration > 0 && format.duration != AV_NOPTS_VALUE) {
        return ToFrames(format.duration, AVRational{1, AV_TIME_BASE}, rate);
    }
    return -1;
}

bool FfmpegStream::openDecoder(bool ownTimestamps) {
    // A demuxer nothing has been read from since it was opened is still at
    // the start (what the stream probe read is handed out again): only the
    // decoder is made anew. Opening and probing a file again costs about
    // as much as decoding a second of MP3.
    if (!format_ || !untouched_) {
        format_ = OpenAudioInput(*bytes_);
        if (!format_) {
            return false;
        }
        decoder_ = nullptr;
        streamIndex_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder_, 0);
        if (streamIndex_ < 0 || !decoder_) {
            return false;
        }
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            if (static_cast<int>(i) != streamIndex_) {
                format_->streams[i]->discard = AVDISCARD_ALL;
            }
        }
    }
    untouched_ = true;
    const AVCodec* decoder = decoder_;
    AVStream* stream = format_->streams[streamIndex_];
    codec_.reset(avcodec_alloc_context3(decoder));
    if (!codec_ || avcodec_parameters_to_context(codec_.get(), stream->codecpar) < 0) {
        return false;
    }
    codec_->thread_count = 1; // each channel already runs on its caller's thread
    codec_->pkt_timebase = ownTimestamps && stream->codecpar->sample_rate > 0
                               ? AVRational{1, stream->codecpar->sample_rate}
                               : stream->time_base;
    if (avcodec_open2(codec_.get(), decoder, nullptr) < 0 || codec_->sample_rate <= 0 ||
        codec_->ch_layout.nb_channels <= 0) {
        return false;
    }
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    swr_.reset();
    swrFormat_ = -1;
    decodedStart_ = decodedEnd_ = 0;
    draining_ = finished_ = discarding_ = false;
    queued_.clear();
    return packet_ && frame_;
}

bool FfmpegStream::open(const ByteSource& bytes, std::shared_ptr<const ByteSource> owned,
                        bool preScan) {
    bytes_ = &bytes;
    ownedBytes_ = std::move(owned);
    if (!openDecoder(false)) {
        return false;
    }
    const AVStream* stream = format_->streams[streamIndex_];
    av_channel_layout_default(&outLayout_, codec_->ch_layout.nb_channels == 1 ? 1 : 2);
    resolution_ = static_cast<std::uint32_t>(stream->codecpar->bits_per_raw_sample > 0
                                                 ? stream->codecpar->bits_per_raw_sample
                                                 : stream->codecpar->bits_per_coded_sample);
    seekBehaviour_ = SeekBehaviourOf(stream->codecpar->codec_id);
    lengthFrames_ = estimateFrames(*format_, *stream, codec_->sample_rate);
    if (preScan) {
        const std::int64_t scanned =
            ScanDecodedFrames(bytes, *format_, streamIndex_, codec_->sample_rate);
        if (scanned >= 0) {
            lengthFrames_ = scanned;
        }
    }
    return true;
}

// Returns false when the decode ends before that many frames.
bool FfmpegStream::skipFrames(std::int64_t frames) {
    float scratch[2 * 1024];
    const std::int64_t perRead = static_cast<std::int64_t>(std::size(scratch) / channels());
    while (frames > 0) {
        const std::size_t got = read(scratch, static_cast<std::size_t>(std::min(frames, perRead)));
        if (got == 0) {
            return false;
        }
        frames -= static_cast<std::int64_t>(got);
    }
    return true;
}

bool FfmpegStream::seek(std::int64_t frame) {
    if (frame < 0) {
        return false;
    }
    const int rate = codec_->sample_rate;
    const int channels = codec_->ch_layout.nb_channels;
    const bool quick = seekBehaviour_.exact && frame > 0;
    // A decoder that opens in another shape than before would not fit the
    // conversion the channel reports.
    if (!openDecoder(quick) || codec_->sample_rate != rate ||
        codec_->ch_layout.nb_channels != channels) {
        finished_ = true;
        return false;
    }
    if (!quick) {
        return skipFrames(frame);
    }
    untouched_ = false; // the plan reads or jumps
    PrerollPlan plan = seekBehaviour_.byTimestamp
                           ? PlanByTimestamp(format_, streamIndex_, rate, frame)
                           : PlanPreroll(format_, streamIndex_, rate, frame, seekBehaviour_.need);
    switch (plan.kind) {
    case PrerollPlan::Kind::pastEnd:
        if (plan.nextStart == frame) {
            finished_ = true;
            return true;
        }
        // The count of the last packets may differ from what the decoder
        // trims at the end: only a decode says whether the frame is there.
        [[fallthrough]];
    case PrerollPlan::Kind::fromStart:
    case PrerollPlan::Kind::unknown:
        if (!openDecoder(false)) {
            return false;
        }
        return skipFrames(frame);
    case PrerollPlan::Kind::queued:
        break;
    }
    discarding_ = true;
    discardUntil_ = frame;
    nextPacketStart_ = plan.packets.front().start;
    nextFrameStart_ = nextPacketStart_;
    queued_ = std::move(plan.packets);
    return true;
}

bool FfmpegStream::setupResampler(const AVFrame& frame) {
    if (swr_ && frame.format == swrFormat_ && frame.sample_rate == swrRate_ &&
        av_channel_layout_compare(&frame.ch_layout, &swrLayout_) == 0) {
        return true;
    }
    AVChannelLayout inLayout{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&inLayout, frame.ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&inLayout, &frame.ch_layout) < 0) {
        return false;
    }
    SwrContext* raw = nullptr;
    // The output keeps the first frame's rate: a stream whose rate changes is
    // resampled to it so the length in frames stays meaningful.
    int rc = swr_alloc_set_opts2(&raw, &outLayout_, AV_SAMPLE_FMT_FLT, codec_->sample_rate,
                                 &inLayout, static_cast<AVSampleFormat>(frame.format),
                                 frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    swr_.reset(raw);
    if (rc < 0 || !swr_) {
        return false;
    }
    // Mixing surround down must not push float samples past full scale.
    av_opt_set_double(swr_.get(), "rematrix_maxval", 1.0, 0);
    if (swr_init(swr_.get()) < 0) {
        return false;
    }
    swrFormat_ = frame.format;
    swrRate_ = frame.sample_rate;
    av_channel_layout_uninit(&swrLayout_);
    av_channel_layout_copy(&swrLayout_, &frame.ch_layout);
    return true;
}

bool FfmpegStream::convert(const AVFrame& frame) {
    if (frame.nb_samples <= 0) {
        return true;
    }
    if (!setupResampler(frame)) {
        return false;
    }
    const int capacity = swr_get_out_samples(swr_.get(), frame.nb_samples);
    if (capacity <= 0) {
        return true;
    }
    const std::size_t ch = channels();
    // Called only once everything converted before has been read.
    decodedStart_ = decodedEnd_ = 0;
    const auto needed = static_cast<std::size_t>(capacity) * ch;
    if (needed > decodedCapacity_) {
        decoded_ = std::make_unique_for_overwrite<float[]>(needed);
        decodedCapacity_ = needed;
    }
    auto* dst = reinterpret_cast<std::uint8_t*>(decoded_.get());
    const int got =
        swr_convert(swr_.get(), &dst, capacity,
                    const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    decodedEnd_ = static_cast<std::size_t>(std::max(got, 0)) * ch;
    return got >= 0;
}

bool FfmpegStream::nextPacket() {
    untouched_ = false;
    for (;;) {
        if (!queued_.empty()) {
            av_packet_unref(packet_.get());
            av_packet_move_ref(packet_.get(), queued_.front().packet.get());
            queued_.pop_front();
        } else if (av_read_frame(format_.get(), packet_.get()) < 0) {
            return false;
        }
        if (packet_->stream_index == streamIndex_) {
            format_.packetArrived();
            break;
        }
        av_packet_unref(packet_.get());
    }
    if (discarding_) {
        const std::int64_t frames =
            PacketDecodedFrames(*packet_, *format_->streams[streamIndex_], codec_->sample_rate);
        packet_->pts = packet_->dts = nextPacketStart_;
        nextPacketStart_ += std::max<std::int64_t>(frames, 0);
    }
    return true;
}

// Drops what a quick seek decoded before its target; false once the frame
// is wholly before it.
bool FfmpegStream::discardBeforeTarget(const AVFrame& frame) {
    const std::size_t ch = channels();
    const std::int64_t converted = static_cast<std::int64_t>((decodedEnd_ - decodedStart_) / ch);
    const std::int64_t start = frame.pts != AV_NOPTS_VALUE ? frame.pts : nextFrameStart_;
    nextFrameStart_ = start + converted;
    if (nextFrameStart_ <= discardUntil_) {
        decodedStart_ = decodedEnd_;
        return false;
    }
    const std::int64_t skip = std::max<std::int64_t>(discardUntil_ - start, 0);
    decodedStart_ += static_cast<std::size_t>(skip) * ch;
    discarding_ = false;
    return true;
}

// Decodes until at least one more frame is converted; false at the end.
bool FfmpegStream::decodeMore() {
    while (!finished_) {
        int rc = avcodec_receive_frame(codec_.get(), frame_.get());
        if (rc == 0) {
            bool ok = convert(*frame_);
            if (ok && discarding_) {
                discardBeforeTarget(*frame_);
            }
            av_frame_unref(frame_.get());
            if (!ok) {
                finished_ = true;
                return false;
            }
            if (decodedEnd_ > decodedStart_) {
                return true;
            }
            continue;
        }
        if (rc != AVERROR(EAGAIN) || draining_) {
            finished_ = true; // AVERROR_EOF after draining, or a broken decoder
            return false;
        }
        if (!nextPacket()) {
            draining_ = true;
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        // A damaged packet is skipped; the decoder resynchronises.
        avcodec_send_packet(codec_.get(), packet_.get());
        av_packet_unref(packet_.get());
    }
    return false;
}

std::size_t FfmpegStream::read(float* out, std::size_t frames) {
    const std::size_t ch = channels();
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t available = (decodedEnd_ - decodedStart_) / ch;
        if (available == 0) {
            if (!decodeMore()) {
                break;
            }
            continue;
        }
        const std::size_t take = std::min(available, frames - done);
        std::memcpy(out + done * ch, decoded_.get() + decodedStart_, take * ch * sizeof(float));
        decodedStart_ += take * ch;
        done += take;
    }
    return done;
}

} // namespace

std::unique_ptr<FrameSource> OpenFfmpegStream(const std::string& path, bool preScan) {
    auto bytes = FileBytes(path);
    if (!bytes) {
        return nullptr;
    }
    quietLibraries();
    auto stream = std::make_unique<FfmpegStream>();
    const ByteSource& source = *bytes;
    if (!stream->open(source, std::move(bytes), preScan)) {
        return nullptr;
    }
    return stream;
}

std::unique_ptr<FrameSource> OpenFfmpegStream(const ByteSource& bytes, bool preScan) {
    quietLibraries();
    auto stream = std::make_unique<FfmpegStream>();
    if (!stream->open(bytes, nullptr, preScan)) {
        return nullptr;
    }
    return stream;
}

} // namespace ravlo::audio
