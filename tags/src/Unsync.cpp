// SPDX-License-Identifier: MIT

#include "Detail.h"

#include <array>

namespace ravlo::detail {

// Puts a zero guard after an 0xFF when needsGuard picks out the byte behind it, counts such guards
// and tells whether bytes already have that form; a table-driven CRC-32 stands beside them. The
// byte after a final 0xFF comes from the caller as `following`, where a negative value means there
// is none and no guard is added. The functions share nothing but the constant CRC table.
std::vector<std::uint8_t> unsynchronise(const std::uint8_t* bytes, std::size_t count,
                                        int following) {
    std::vector<std::uint8_t> out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] != 0xFF) {
            continue;
        }
        const int next = i + 1 < count ? bytes[i + 1] : following;
        if (next >= 0 && needsGuard(static_cast<std::uint8_t>(next))) {
            out.push_back(0x00);
        }
    }
    return out;
}

std::size_t countUnsyncGuards(const std::uint8_t* bytes, std::size_t count) {
    std::size_t guards = 0;
    for (std::size_t i = 1; i < count; ++i) {
        // A final FF 00 counts as a guard here, while isOwnUnsyncForm rejects the same ending.
        if (bytes[i] == 0x00 && bytes[i - 1] == 0xFF &&
            (i + 1 == count || needsGuard(bytes[i + 1]))) {
            ++guards;
        }
    }
    return guards;
}

bool isOwnUnsyncForm(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (bytes[i] != 0xFF) {
            continue;
        }
        const std::uint8_t next = bytes[i + 1];
        if (next >= 0xE0) {
            return false; // a false sync left unguarded
        }
        if (next == 0x00) {
            if (i + 2 >= count || !needsGuard(bytes[i + 2])) {
                return false; // a guard nothing needs, or data that needed one
            }
            ++i; // the guarded byte is looked at again as a possible 0xFF
        }
    }
    return true;
}

namespace {

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

} // namespace

// The start value and any final inversion are the caller's, so CRC can carry over from one piece
// of data to the next.
void UpdateCRC32(const std::uint8_t* Buffer, std::size_t Count, std::uint32_t& CRC) {
    std::uint32_t crc = CRC;
    for (std::size_t i = 0; i < Count; ++i) {
        crc = kCrcTable[(crc ^ Buffer[i]) & 0xFF] ^ (crc >> 8);
    }
    CRC = crc;
}

} // namespace ravlo::detail
