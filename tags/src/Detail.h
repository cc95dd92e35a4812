// SPDX-License-Identifier: MIT

#pragma once

// CRC-32 and the unsynchronisation rule shared by the
// loader, the saver and the transforms. Nothing here is part of the unit's
// interface.

#include "platform/io/ByteOrder.h"
#include "platform/io/Id3v2Header.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ravlo::detail {

// The byte-order and header rules every reader of these formats shares.
using io::AppendBE32;
using io::AppendSyncsafe28;
using io::AppendSyncsafe35;
using io::ProbeId3v2Header;
using io::ReadBE32;
using io::ReadSyncsafe28;
using io::ReadSyncsafe35;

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
