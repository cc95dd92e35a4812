#include "FfmpegStream.h"

#include "FfmpegContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}
#include "PreScan.h"

namespace ravlo::audio {

namespace {

using namespace detail;

class FfmpegStream final : public FrameSource {
public:
    bool open(const ByteSource& bytes, bool preScan);

    std::size_t channels() const override {
        return static_cast<std::size_t>(outLayout_.nb_channels);
    }
    std::uint32_t sampleRate() const override {
        return static_cast<std::uint32_t>(codec_->sample_rate);
    }
    std::uint32_t sourceResolution() const override { return resolution_; }
    std::int64_t lengthFrames() const override { return lengthFrames_; }
    std::size_t read(float* out, std::size_t frames) override;

    ~FfmpegStream() override {
        av_channel_layout_uninit(&outLayout_);
        av_channel_layout_uninit(&swrLayout_);
    }

private:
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
};

void quietLibraries() {
    static std::once_flag once;
    // Damaged files are normal input here; their complaints are not ours to print.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::int64_t estimateFrames(const AVFormatContext& format, const AVStream& stream, int rate) {
    if (stream.duration > 0 && stream.duration != AV_NOPTS_VALUE)
        return ToFrames(stream.duration, stream.time_base, rate);
    if (format.duration > 0 && format.duration != AV_NOPTS_VALUE)
        return ToFrames(format.duration, AVRational{1, AV_TIME_BASE}, rate);
    return -1;
}

bool FfmpegStream::open(const ByteSource& bytes, bool preScan) {
    format_ = OpenAudioInput(bytes);
    if (!format_)
        return false;
    const AVCodec* decoder = nullptr;
    streamIndex_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex_ < 0 || !decoder)
        return false;
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (static_cast<int>(i) != streamIndex_)
            format_->streams[i]->discard = AVDISCARD_ALL;
    AVStream* stream = format_->streams[streamIndex_];
    codec_.reset(avcodec_alloc_context3(decoder));
    if (!codec_ || avcodec_parameters_to_context(codec_.get(), stream->codecpar) < 0)
        return false;
    codec_->thread_count = 1; // each channel already runs on its caller's thread
    codec_->pkt_timebase = stream->time_base;
    if (avcodec_open2(codec_.get(), decoder, nullptr) < 0 || codec_->sample_rate <= 0 ||
        codec_->ch_layout.nb_channels <= 0)
        return false;
    av_channel_layout_default(&outLayout_, codec_->ch_layout.nb_channels == 1 ? 1 : 2);
    resolution_ = static_cast<std::uint32_t>(stream->codecpar->bits_per_raw_sample > 0
                                                 ? stream->codecpar->bits_per_raw_sample
                                                 : stream->codecpar->bits_per_coded_sample);
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_)
        return false;
    lengthFrames_ = estimateFrames(*format_, *stream, codec_->sample_rate);
    if (preScan) {
        const std::int64_t scanned =
            ScanDecodedFrames(bytes, *format_, streamIndex_, codec_->sample_rate);
        if (scanned >= 0)
            lengthFrames_ = scanned;
    }
    return true;
}

bool FfmpegStream::setupResampler(const AVFrame& frame) {
    if (swr_ && frame.format == swrFormat_ && frame.sample_rate == swrRate_ &&
        av_channel_layout_compare(&frame.ch_layout, &swrLayout_) == 0)
        return true;
    AVChannelLayout inLayout{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, frame.ch_layout.nb_channels);
    else if (av_channel_layout_copy(&inLayout, &frame.ch_layout) < 0)
        return false;
    SwrContext* raw = nullptr;
    // The output keeps the first frame's rate: a stream whose rate changes is
    // resampled to it so the length in frames stays meaningful.
    int rc = swr_alloc_set_opts2(&raw, &outLayout_, AV_SAMPLE_FMT_FLT, codec_->sample_rate,
                                 &inLayout, static_cast<AVSampleFormat>(frame.format),
                                 frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    swr_.reset(raw);
    if (rc < 0 || !swr_)
        return false;
    // Mixing surround down must not push float samples past full scale.
    av_opt_set_double(swr_.get(), "rematrix_maxval", 1.0, 0);
    if (swr_init(swr_.get()) < 0)
        return false;
    swrFormat_ = frame.format;
    swrRate_ = frame.sample_rate;
    av_channel_layout_uninit(&swrLayout_);
    av_channel_layout_copy(&swrLayout_, &frame.ch_layout);
    return true;
}

bool FfmpegStream::convert(const AVFrame& frame) {
    if (frame.nb_samples <= 0)
        return true;
    if (!setupResampler(frame))
        return false;
    const int capacity = swr_get_out_samples(swr_.get(), frame.nb_samples);
    if (capacity <= 0)
        return true;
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

// Decodes until at least one more frame is converted; false at the end.
bool FfmpegStream::decodeMore() {
    while (!finished_) {
        int rc = avcodec_receive_frame(codec_.get(), frame_.get());
        if (rc == 0) {
            const bool ok = convert(*frame_);
            av_frame_unref(frame_.get());
            if (!ok) {
                finished_ = true;
                return false;
            }
            if (decodedEnd_ > decodedStart_)
                return true;
            continue;
        }
        if (rc != AVERROR(EAGAIN) || draining_) {
            finished_ = true; // AVERROR_EOF after draining, or a broken decoder
            return false;
        }
        rc = av_read_frame(format_.get(), packet_.get());
        if (rc < 0) {
            draining_ = true;
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        if (packet_->stream_index == streamIndex_) {
            format_.packetArrived();
            // A damaged packet is skipped; the decoder resynchronises.
            avcodec_send_packet(codec_.get(), packet_.get());
        }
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
            if (!decodeMore())
                break;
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
    const auto bytes = FileBytes(path);
    return bytes ? OpenFfmpegStream(*bytes, preScan) : nullptr;
}

std::unique_ptr<FrameSource> OpenFfmpegStream(const ByteSource& bytes, bool preScan) {
    quietLibraries();
    auto stream = std::make_unique<FfmpegStream>();
    if (!stream->open(bytes, preScan))
        return nullptr;
    return stream;
}

} // namespace ravlo::audio
