// SPDX-License-Identifier: MIT

#pragma once

// Finding where a decode must start so that it yields exactly what a decode
// from the start yields from a given frame on. Decoders carry state from
// packet to packet (a bit reservoir, overlapping transforms, filter memory),
// so a decoder started at an arbitrary packet gives different samples until
// that state has been rebuilt. The packets before the target are decoded
// again as a pre-roll and their output discarded.

#include "FfmpegContext.h"

#include <cstdint>
#include <deque>

namespace ravlo::audio::detail {

// How much to decode before the packet that holds the target.
struct PrerollNeed {
    std::int64_t frames = 0; // at least this many frames before the target
    int packets = 0;         // and at least this many whole packets
};

// What decoding needs per codec; `exact` is false where the decoder's state
// never converges to a decode from the start's (the pre-roll would give
// near but different samples), so only a decode from the start is exact.
struct SeekBehaviour {
    bool exact = false;
    PrerollNeed need;
    // The container places every packet exactly (frame numbers in FLAC's
    // frame headers, byte offsets in PCM), so the demuxer may jump to the
    // target instead of being read from the start.
    bool byTimestamp = false;
};
SeekBehaviour SeekBehaviourOf(AVCodecID codec);

struct QueuedPacket {
    PacketPtr packet;
    std::int64_t start = 0; // its first frame in a decode from the start
};

struct PrerollPlan {
    enum class Kind {
        fromStart, // the pre-roll reaches the first packet: decode from the start
        queued,    // decode `packets` first, then go on reading the demuxer
        pastEnd,   // the target is at or past the last frame
        unknown,   // a packet of unknown length: nothing can be placed
    };
    Kind kind = Kind::unknown;
    std::deque<QueuedPacket> packets; // fixed in number by the need
    std::int64_t nextStart = 0;       // start frame of the next packet the demuxer gives
};

// Reads `format` (freshly opened, at its start) demux-only up to and
// including the packet holding frame `target` of stream `streamIndex`,
// keeping the packets the need asks for before it. Packets are placed by the
// same count the length scan uses, never by the container's timestamps,
// which after a jump are estimates in several formats.
PrerollPlan PlanPreroll(AudioInput& format, int streamIndex, int sampleRate, std::int64_t target,
                        const PrerollNeed& need);

// The same for a container that places its packets exactly: the demuxer
// jumps near the target and the packets' own timestamps place them.
PrerollPlan PlanByTimestamp(AudioInput& format, int streamIndex, int sampleRate,
                            std::int64_t target);

} // namespace ravlo::audio::detail
