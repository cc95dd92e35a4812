// SPDX-License-Identifier: MIT

#include "Preroll.h"

#include "PreScan.h"

namespace ravlo::audio::detail {

SeekBehaviour SeekBehaviourOf(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_FLAC:
        return {true, {0, 0}, true}; // every frame stands alone
    default:
        break;
    }
    if (codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_ADPCM_IMA_QT) {
        return {true, {0, 0}, true}; // PCM
    }
    // An MP3 frame's data may begin up to 511 bytes back in earlier frames,
    // which at the lowest bit rates spans some twenty frames; its synthesis
    // filter remembers 512 samples and its transform overlaps the granule
    // before. After that the float decoder's state is a decode from the
    // start's, bit for bit; so is Vorbis's once a block has overlapped.
    constexpr PrerollNeed kLapped{16384, 32};
    switch (codec) {
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_VORBIS:
        return {true, kLapped};
    default:
        // Measured, not converging: Layers I and II (the fixed-point
        // decoder dithers its rounding), AAC (noise substitution draws from
        // a generator that runs from the start), Opus (its energy prediction
        // and filters differ in the last bits at some positions).
        return {false, kLapped};
    }
}

PrerollPlan PlanPreroll(AudioInput& format, int streamIndex, int sampleRate, std::int64_t target,
                        const PrerollNeed& need) {
    PrerollPlan plan;
    const AVStream& stream = *format->streams[streamIndex];
    bool holdsFirst = true; // the queue still starts with the stream's first packet
    bool first = true;
    for (;;) {
        PacketPtr packet(av_packet_alloc());
        if (!packet) {
            return plan;
        }
        if (av_read_frame(format.get(), packet.get()) < 0) {
            plan.kind = PrerollPlan::Kind::pastEnd;
            return plan;
        }
        if (packet->stream_index != streamIndex) {
            continue;
        }
        format.packetArrived();
        std::int64_t frames = PacketDecodedFrames(*packet, stream, sampleRate);
        if (frames < 0) {
            return plan;
        }
        // A Vorbis decoder gives nothing for its first packet, having no
        // block before it to overlap, whatever duration the demuxer gives it.
        if (first && stream.codecpar->codec_id == AV_CODEC_ID_VORBIS) {
            frames = 0;
        }
        first = false;
        plan.packets.push_back({std::move(packet), plan.nextStart});
        plan.nextStart += frames;
        // The front goes once the packet after it still leaves the need
        // before the target.
        while (static_cast<int>(plan.packets.size()) > need.packets + 1 &&
               plan.packets[1].start + need.frames <= target) {
            plan.packets.pop_front();
            holdsFirst = false;
        }
        if (plan.nextStart > target) {
            break;
        }
    }
    // The first packets may carry the decoder's start-up drops, which only a
    // decode from the very start applies.
    plan.kind = holdsFirst ? PrerollPlan::Kind::fromStart : PrerollPlan::Kind::queued;
    return plan;
}

PrerollPlan PlanByTimestamp(AudioInput& format, int streamIndex, int sampleRate,
                            std::int64_t target) {
    PrerollPlan plan;
    const AVStream& stream = *format->streams[streamIndex];
    const AVRational frameBase{1, sampleRate};
    const std::int64_t ts = av_rescale_q(target, frameBase, stream.time_base);
    if (av_seek_frame(format.get(), streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0) {
        return plan;
    }
    // The jump reads what it needs to land; the budget counts from there.
    format.packetArrived();
    for (;;) {
        PacketPtr packet(av_packet_alloc());
        if (!packet) {
            return plan;
        }
        if (av_read_frame(format.get(), packet.get()) < 0) {
            plan.kind =
                plan.packets.empty() ? PrerollPlan::Kind::unknown : PrerollPlan::Kind::pastEnd;
            return plan;
        }
        if (packet->stream_index != streamIndex) {
            continue;
        }
        format.packetArrived();
        const std::int64_t frames = PacketDecodedFrames(*packet, stream, sampleRate);
        if (frames < 0 || packet->pts == AV_NOPTS_VALUE) {
            return plan;
        }
        const std::int64_t start = ToFrames(packet->pts, stream.time_base, sampleRate);
        // A jump that lands past the target, or packets that go backwards,
        // cannot be placed.
        if (start > target || (!plan.packets.empty() && start != plan.nextStart)) {
            return plan;
        }
        plan.packets.clear();
        plan.packets.push_back({std::move(packet), start});
        plan.nextStart = start + frames;
        if (plan.nextStart > target) {
            break;
        }
    }
    plan.kind =
        plan.packets.front().start == 0 ? PrerollPlan::Kind::fromStart : PrerollPlan::Kind::queued;
    return plan;
}

} // namespace ravlo::audio::detail
