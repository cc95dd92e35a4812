// SPDX-License-Identifier: MIT

#include "PreScan.h"

#include "AdtsFrames.h"
#include "FfmpegContext.h"
#include "Mp3InfoHeader.h"

#include <string_view>

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace ravlo::audio {

namespace {

using namespace detail;

bool isPcm(AVCodecID id) {
    return id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

// Samples the decoder drops from this packet: side data carries the counts
// to skip at its start (encoder delay) and to discard at its end (padding).
std::int64_t droppedSamples(const AVPacket& packet) {
    std::size_t size = 0;
    const std::uint8_t* skip = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!skip || size < 8) {
        return 0;
    }
    return static_cast<std::int64_t>(AV_RL32(skip)) + static_cast<std::int64_t>(AV_RL32(skip + 4));
}

// Codecs whose every packet decodes to one frame of a fixed size, whatever
// duration the container gives the packet: an MP4's last AAC packet often
// claims less, yet the decoder yields the whole frame.
bool fixedFrameCodec(AVCodecID id) {
    return id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_MP2 ||
           id == AV_CODEC_ID_MP1;
}

std::int64_t countPackets(const ByteSource& bytes, int streamIndex, int sampleRate) {
    // Stream info sets up the parsers that give every packet its duration.
    AudioInput format = OpenAudioInput(bytes);
    if (!format || streamIndex >= static_cast<int>(format->nb_streams)) {
        return -1;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    const AVStream& stream = *format->streams[streamIndex];
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        return -1;
    }
    std::int64_t total = 0;
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == streamIndex) {
            format.packetArrived();
        }
        if (packet->stream_index == streamIndex) {
            const std::int64_t frames = PacketDecodedFrames(*packet, stream, sampleRate);
            if (frames < 0) {
                av_packet_unref(packet.get());
                return -1; // a packet of unknown length: no exact answer
            }
            total += frames;
        }
        av_packet_unref(packet.get());
    }
    return total;
}

} // namespace

std::int64_t PacketDecodedFrames(const AVPacket& packet, const AVStream& stream, int sampleRate) {
    if (packet.flags & AV_PKT_FLAG_DISCARD) {
        return 0;
    }
    const AVCodecParameters& params = *stream.codecpar;
    const std::int64_t fixedFrame = fixedFrameCodec(params.codec_id) ? params.frame_size : 0;
    if (fixedFrame <= 0 && packet.duration <= 0) {
        return -1;
    }
    const std::int64_t frames =
        fixedFrame > 0 ? fixedFrame : ToFrames(packet.duration, stream.time_base, sampleRate);
    return std::max<std::int64_t>(frames - droppedSamples(packet), 0);
}

std::int64_t ScanDecodedFrames(const ByteSource& bytes, const AVFormatContext& opened,
                               int streamIndex, int sampleRate) {
    const AVStream& stream = *opened.streams[streamIndex];
    const AVCodecID codec = stream.codecpar->codec_id;
    const bool headerExact = codec == AV_CODEC_ID_FLAC || isPcm(codec);
    if (headerExact && stream.duration > 0 && stream.duration != AV_NOPTS_VALUE) {
        return ToFrames(stream.duration, stream.time_base, sampleRate);
    }
    // Only a plain MP3 file: in other containers the first frame is not at
    // the start of the file.
    if (codec == AV_CODEC_ID_MP3 && opened.iformat &&
        std::string_view(opened.iformat->name) == "mp3") {
        if (const auto in = bytes.open()) {
            if (const auto frames = Mp3InfoLengthOf(*in)) {
                return *frames;
            }
        }
    }
    // A raw AAC file states no length, but its frame headers give one
    // without demuxing: every frame decodes to the codec's frame size, as
    // the packet count below assumes too.
    const int frameSize = stream.codecpar->frame_size;
    if (codec == AV_CODEC_ID_AAC && frameSize > 0 && opened.iformat &&
        std::string_view(opened.iformat->name) == "aac") {
        if (const auto in = bytes.open()) {
            if (const auto frames = CountAdtsFrames(*in)) {
                return *frames * frameSize;
            }
        }
    }
    return countPackets(bytes, streamIndex, sampleRate);
}

} // namespace ravlo::audio
