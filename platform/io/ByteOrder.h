// SPDX-License-Identifier: MIT

#pragma once

// Readers and writers of the fixed-width integers the file formats we read
// store: big- and little-endian 16/24/32/64-bit, and the syncsafe integers
// of ID3v2 (7 bits a byte, the top bit always clear so that no run of
// bytes looks like an MPEG sync). Syncsafe readers take the bytes as they
// are, a set top bit included, so that a damaged size reads the same
// everywhere: a caller that must reject one checks IsSyncsafe where it
// reads the number. Writers keep 7 bits a byte.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ravlo::io {

namespace byteorder_detail {

template <int Bytes> constexpr std::uint64_t readBig(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < Bytes; ++i) {
        v = v << 8 | p[i];
    }
    return v;
}

template <int Bytes> constexpr std::uint64_t readLittle(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = Bytes - 1; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}

template <int Bytes> constexpr void writeBig(std::uint8_t* p, std::uint64_t v) {
    for (int i = Bytes - 1; i >= 0; --i, v >>= 8) {
        p[i] = static_cast<std::uint8_t>(v);
    }
}

template <int Bytes> constexpr void writeLittle(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < Bytes; ++i, v >>= 8) {
        p[i] = static_cast<std::uint8_t>(v);
    }
}

template <int Bytes> constexpr std::uint64_t readSyncsafe(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < Bytes; ++i) {
        v = v << 7 | p[i];
    }
    return v;
}

template <int Bytes> constexpr void writeSyncsafe(std::uint8_t* p, std::uint64_t v) {
    for (int i = Bytes - 1; i >= 0; --i, v >>= 7) {
        p[i] = static_cast<std::uint8_t>(v & 0x7F);
    }
}

} // namespace byteorder_detail

// Big-endian (BE) and little-endian (LE) readers of 2, 3, 4 and 8 bytes.
//@{
constexpr std::uint16_t ReadBE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(byteorder_detail::readBig<2>(p));
}
constexpr std::uint32_t ReadBE24(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(byteorder_detail::readBig<3>(p));
}
constexpr std::uint32_t ReadBE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(byteorder_detail::readBig<4>(p));
}
constexpr std::uint64_t ReadBE64(const std::uint8_t* p) {
    return byteorder_detail::readBig<8>(p);
}
constexpr std::uint16_t ReadLE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(byteorder_detail::readLittle<2>(p));
}
constexpr std::uint32_t ReadLE24(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(byteorder_detail::readLittle<3>(p));
}
constexpr std::uint32_t ReadLE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(byteorder_detail::readLittle<4>(p));
}
constexpr std::uint64_t ReadLE64(const std::uint8_t* p) {
    return byteorder_detail::readLittle<8>(p);
}
//@}

// Syncsafe 28-bit: four bytes of 7 bits each.
constexpr std::uint32_t ReadSyncsafe28(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(byteorder_detail::readSyncsafe<4>(p));
}
// Syncsafe 35-bit (five bytes, the version 4 CRC): the low 32 bits of the
// value, which is all a CRC-32 holds.
constexpr std::uint32_t ReadSyncsafe35(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(byteorder_detail::readSyncsafe<5>(p));
}
// True when none of the n bytes has its top bit set.
constexpr bool IsSyncsafe(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] & 0x80) {
            return false;
        }
    }
    return true;
}

// Writers of the same forms, and of syncsafe 28- and 35-bit numbers.
//@{
constexpr void WriteBE16(std::uint8_t* p, std::uint16_t v) {
    byteorder_detail::writeBig<2>(p, v);
}
constexpr void WriteBE24(std::uint8_t* p, std::uint32_t v) {
    byteorder_detail::writeBig<3>(p, v);
}
constexpr void WriteBE32(std::uint8_t* p, std::uint32_t v) {
    byteorder_detail::writeBig<4>(p, v);
}
constexpr void WriteBE64(std::uint8_t* p, std::uint64_t v) {
    byteorder_detail::writeBig<8>(p, v);
}
constexpr void WriteLE16(std::uint8_t* p, std::uint16_t v) {
    byteorder_detail::writeLittle<2>(p, v);
}
constexpr void WriteLE24(std::uint8_t* p, std::uint32_t v) {
    byteorder_detail::writeLittle<3>(p, v);
}
constexpr void WriteLE32(std::uint8_t* p, std::uint32_t v) {
    byteorder_detail::writeLittle<4>(p, v);
}
constexpr void WriteLE64(std::uint8_t* p, std::uint64_t v) {
    byteorder_detail::writeLittle<8>(p, v);
}
constexpr void WriteSyncsafe28(std::uint8_t* p, std::uint32_t v) {
    byteorder_detail::writeSyncsafe<4>(p, v);
}
constexpr void WriteSyncsafe35(std::uint8_t* p, std::uint32_t v) {
    byteorder_detail::writeSyncsafe<5>(p, v);
}
//@}

// Appending forms, for formats built up in a byte vector.
//@{
inline void AppendBE16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.resize(out.size() + 2);
    WriteBE16(out.data() + out.size() - 2, v);
}
inline void AppendBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.resize(out.size() + 4);
    WriteBE32(out.data() + out.size() - 4, v);
}
inline void AppendLE16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.resize(out.size() + 2);
    WriteLE16(out.data() + out.size() - 2, v);
}
inline void AppendLE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.resize(out.size() + 4);
    WriteLE32(out.data() + out.size() - 4, v);
}
inline void AppendSyncsafe28(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.resize(out.size() + 4);
    WriteSyncsafe28(out.data() + out.size() - 4, v);
}
inline void AppendSyncsafe35(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.resize(out.size() + 5);
    WriteSyncsafe35(out.data() + out.size() - 5, v);
}
//@}

} // namespace ravlo::io
