// SPDX-License-Identifier: MIT

#include "testsupport/Mp1Writer.h"

#include <cstddef>

namespace ravlo::test {

namespace {

// Writes big-endian bit fields, as MPEG audio frames are laid out.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(unsigned value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ == 0) {
                out_.push_back(0);
            }
            if ((value >> i) & 1u) {
                out_.back() |= static_cast<std::uint8_t>(0x80u >> used_);
            }
            used_ = (used_ + 1) % 8;
        }
    }

private:
    std::vector<std::uint8_t>& out_;
    int used_ = 0;
};

constexpr std::size_t kFrameBytes = 384; // 12 * 384000 / 48000 slots of 4 bytes
constexpr int kSubbands = 32;
constexpr int kChannels = 2;
constexpr int kToneSubband = 1;
constexpr unsigned kAllocation = 3; // 4-bit samples

} // namespace

std::vector<std::uint8_t> MakeLayerOneStream(int frames, bool loud) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(frames) * kFrameBytes);
    for (int f = 0; f < frames; ++f) {
        const std::size_t start = out.size();
        BitWriter bits(out);
        bits.put(0xFFF, 12); // sync
        bits.put(1, 1);      // MPEG-1
        bits.put(3, 2);      // Layer I
        bits.put(1, 1);      // no CRC
        bits.put(12, 4);     // 384 kbit/s
        bits.put(1, 2);      // 48 kHz
        bits.put(0, 1);      // no padding
        bits.put(0, 1);      // private bit
        bits.put(0, 2);      // stereo
        bits.put(0, 2);      // mode extension
        bits.put(0, 4);      // copyright, original, emphasis
        for (int sb = 0; sb < kSubbands; ++sb) {
            for (int ch = 0; ch < kChannels; ++ch) {
                bits.put(sb == kToneSubband ? kAllocation : 0, 4);
            }
        }
        // Scale factor index 0 is the largest (2.0); each step is -2 dB.
        for (int ch = 0; ch < kChannels; ++ch) {
            bits.put(loud ? 3 : 30, 6);
        }
        // Twelve samples per subband alternating between two levels; the
        // all-ones code is reserved, so 14 is the top.
        for (int s = 0; s < 12; ++s) {
            for (int ch = 0; ch < kChannels; ++ch) {
                bits.put(s % 2 == 0 ? 14 : 1, 4);
            }
        }
        out.resize(start + kFrameBytes, 0); // the rest of the frame is zero (ancillary data)
    }
    return out;
}

} // namespace ravlo::test
