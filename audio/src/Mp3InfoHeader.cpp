// SPDX-License-Identifier: MIT

#include "Mp3InfoHeader.h"

#include "LeadingTags.h"
#include "platform/io/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <vector>

namespace ravlo::audio {

namespace {

// The MP3 decoder's own delay. The padding a LAME header records includes
// it, so FFmpeg skips the encoder delay plus this much at the start and
// stops this much short of the padding at the end.
constexpr std::int64_t kDecoderDelay = 529;
constexpr std::size_t kId3v1Bytes = 128;
constexpr std::size_t kFrameProbeBytes = 512;
// The smallest Layer III frame at the rates these headers describe: 8 kbit/s
// at 24 kHz, 576 samples. A count of more frames than the bytes can hold is
// damage, and the caller counts instead of trusting it.
constexpr std::uint64_t kMinFrameBytes = 24;

using ravlo::io::ReadBE32;

} // namespace

std::optional<std::int64_t> Mp3InfoLength(std::span<const std::uint8_t> frame,
                                          std::uint64_t bytesFromFrame) {
    if (frame.size() < 4) {
        return std::nullopt;
    }
    const std::uint32_t header = ReadBE32(frame.data());
    const unsigned version = (header >> 19) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const unsigned layer = (header >> 17) & 3;   // 1: Layer III
    const unsigned bitrate = (header >> 12) & 15;
    const unsigned rate = (header >> 10) & 3;
    const bool mono = ((header >> 6) & 3) == 3;
    // A frame with a CRC would move the header by two bytes, which readers
    // do not agree on: such a file is counted instead.
    const bool crc = ((header >> 16) & 1) == 0;
    if ((header & 0xFFE00000u) != 0xFFE00000u || version == 1 || layer != 1 || bitrate == 0 ||
        bitrate == 15 || rate == 3 || crc) {
        return std::nullopt;
    }
    const bool mpeg1 = version == 3;
    const std::size_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const std::int64_t frameSamples = mpeg1 ? 1152 : 576;

    std::size_t at = 4 + sideInfo;
    auto has = [&](std::size_t bytes) { return at + bytes <= frame.size(); };
    if (!has(8) ||
        (std::memcmp(&frame[at], "Xing", 4) != 0 && std::memcmp(&frame[at], "Info", 4) != 0)) {
        return std::nullopt;
    }
    const std::uint32_t flags = ReadBE32(&frame[at + 4]);
    at += 8;
    constexpr std::uint32_t kFrames = 1, kBytes = 2, kToc = 4, kQuality = 8;
    if ((flags & (kFrames | kBytes)) != (kFrames | kBytes) || !has(8)) {
        return std::nullopt;
    }
    const std::int64_t frames = ReadBE32(&frame[at]);
    const std::uint64_t bytes = ReadBE32(&frame[at + 4]);
    at += 8;
    at += (flags & kToc) ? 100 : 0;
    at += (flags & kQuality) ? 4 : 0;
    // The LAME extension, as FFmpeg reads it: encoder name, then the delay
    // and padding as two 12-bit numbers at offset 21.
    if (!has(24)) {
        return std::nullopt;
    }
    const std::uint8_t* lame = &frame[at];
    if (std::memcmp(lame, "LAME", 4) != 0 && std::memcmp(lame, "Lavf", 4) != 0 &&
        std::memcmp(lame, "Lavc", 4) != 0) {
        return std::nullopt;
    }
    const std::uint32_t pads = ravlo::io::ReadBE24(lame + 21);
    const std::int64_t delay = pads >> 12;
    const std::int64_t padding = pads & 0xFFF;
    // Less padding than the decoder's delay leaves FFmpeg's end trimming in
    // a corner not worth predicting: the caller counts instead.
    const std::int64_t total = frames * frameSamples;
    if (frames <= 0 || bytes != bytesFromFrame ||
        static_cast<std::uint64_t>(frames) > bytes / kMinFrameBytes || padding < kDecoderDelay ||
        delay + padding >= total) {
        return std::nullopt;
    }
    return total - delay - padding;
}

std::optional<std::int64_t> Mp3InfoLengthOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Mp3InfoLengthOf(in);
}

std::optional<std::int64_t> Mp3InfoLengthOf(std::istream& in) {
    in.seekg(0, std::ios::end);
    const auto end = static_cast<std::int64_t>(in.tellg());
    if (!in || end <= 0) {
        return std::nullopt;
    }
    const auto audioStart = EndOfLeadingId3v2Tags(in);
    if (!audioStart) {
        return std::nullopt;
    }
    const std::int64_t start = *audioStart;
    std::int64_t audioEnd = end;
    if (end - start >= static_cast<std::int64_t>(kId3v1Bytes)) {
        std::array<char, 3> id3v1{};
        in.clear();
        in.seekg(end - static_cast<std::int64_t>(kId3v1Bytes));
        if (in.read(id3v1.data(), id3v1.size()) && std::memcmp(id3v1.data(), "TAG", 3) == 0) {
            audioEnd -= static_cast<std::int64_t>(kId3v1Bytes);
        }
    }
    if (audioEnd <= start) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> frame(
        static_cast<std::size_t>(std::min<std::int64_t>(kFrameProbeBytes, end - start)));
    in.clear();
    in.seekg(start);
    if (!in.read(reinterpret_cast<char*>(frame.data()),
                 static_cast<std::streamsize>(frame.size()))) {
        return std::nullopt;
    }
    return Mp3InfoLength(frame, static_cast<std::uint64_t>(audioEnd - start));
}

} // namespace ravlo::audio
