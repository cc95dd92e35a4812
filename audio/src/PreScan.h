// SPDX-License-Identifier: MIT

#pragma once

// The exact decoded length of a stream without decoding it.

#include "ByteSource.h"

#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace ravlo::audio {

// Frames the decoder will yield for stream `streamIndex` of `bytes`, whose
// already opened context is `opened` (used only for its parameters), or -1
// when the container gives no reliable answer. Lossless and PCM streams
// take their length from the header, as do MP3 files with a LAME/Xing info
// header that agrees with the file; the rest are counted from a demux-only
// pass over the packets, less the samples the decoder is told to drop.
// Frames a decode from the start takes from `packet` of `stream` (what it
// decodes to, less what the decoder drops), as the packet count above
// counts them; -1 when the packet does not say.
std::int64_t PacketDecodedFrames(const AVPacket& packet, const AVStream& stream, int sampleRate);

std::int64_t ScanDecodedFrames(const ByteSource& bytes, const AVFormatContext& opened,
                               int streamIndex, int sampleRate);

} // namespace ravlo::audio
