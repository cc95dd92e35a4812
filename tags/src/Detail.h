#pragma once

// Byte-order helpers, CRC-32 and the unsynchronisation rule shared by the
// loader, the saver and the transforms. Nothing here is part of the unit's
// interface.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ravlo::detail {

inline std::uint32_t readBE32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

// The 10 bytes a tag starts with: "ID3", a major version and a revision
// other than 0xFF, and four size bytes below 0x80.
inline bool isTagHeader(const std::uint8_t* h) {
    return h[0] == 'I' && h[1] == 'D' && h[2] == '3' && h[3] != 0xFF && h[4] != 0xFF &&
           h[6] < 0x80 && h[7] < 0x80 && h[8] < 0x80 && h[9] < 0x80;
}

// Syncsafe 28-bit: 7 bits per byte. The bytes are taken as they are; callers
// that must reject a set top bit check it themselves.
inline std::uint32_t readSyncsafe28(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 21 | std::uint32_t(p[1]) << 14 | std::uint32_t(p[2]) << 7 |
           std::uint32_t(p[3]);
}

// Syncsafe 35-bit (the version 4 CRC): the low 32 bits of the value.
inline std::uint32_t readSyncsafe35(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(std::uint64_t(p[0]) << 28 | std::uint64_t(p[1]) << 21 |
                                      std::uint64_t(p[2]) << 14 | std::uint64_t(p[3]) << 7 |
                                      std::uint64_t(p[4]));
}

inline void putBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

inline void putSyncsafe28(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 21; shift >= 0; shift -= 7) {
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0x7F));
    }
}

inline void putSyncsafe35(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 28; shift >= 0; shift -= 7) {
        out.push_back(static_cast<std::uint8_t>((std::uint64_t(v) >> shift) & 0x7F));
    }
}

// A byte after 0xFF that the unsynchronisation scheme guards: one that would
// form a false MPEG sync (0xE0 and above), or 0x00 so that a guard byte can
// be told from data.
inline bool needsGuard(std::uint8_t next) {
    return next == 0x00 || next >= 0xE0;
}

// Inserts the guard 0x00 after every 0xFF that is followed by a guarded byte.
// `following` is the byte that will come after `bytes` in the file (-1 for
// none): it is looked at but not written.
std::vector<std::uint8_t> unsynchronise(const std::uint8_t* bytes, std::size_t count,
                                        int following);

// Number of 0x00 bytes that RemoveUnsynchronisation would drop from the data.
std::size_t countUnsyncGuards(const std::uint8_t* bytes, std::size_t count);

// Returns true when the bytes are exactly what ApplyUnsynchronisation makes of some
// plain data: every 0xFF before the last byte is followed either by a byte
// the scheme leaves alone or by a guard 0x00 that a guarded byte follows.
// Other writers' unsynchronisation (a trailing guard, a missing one) is not:
// inside a whole-tag unsynchronised version 3 body the reader would take such
// bytes differently from the frame's own removal.
bool isOwnUnsyncForm(const std::uint8_t* bytes, std::size_t count);

// ISO 3309 CRC-32 (reflected 0xEDB88320), the register kept by the caller:
// start with 0xFFFFFFFF, complement at the end.
void UpdateCRC32(const std::uint8_t* Buffer, std::size_t Count, std::uint32_t& CRC);

// Largest plain size a frame may inflate to: the format cannot hold more, so
// anything larger is hostile or broken.
inline constexpr std::size_t kMaxInflatedSize = std::size_t(1) << 28;

} // namespace ravlo::detail
