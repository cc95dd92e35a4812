// SPDX-License-Identifier: MIT

#include "dialogrecords/GuidText.h"

#include "platform/io/ConvertError.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

namespace {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": hyphens at fixed places, every
// group an even number of digits, so digits pair up into bytes.
constexpr std::size_t GuidTextLength = 38;
// Indexes into the whole text with the opening brace at 0: eight digits fill 1 to 8, so the first
// hyphen is at 9, and each group of four moves the next one on by 5.
constexpr std::array<std::size_t, 4> HyphenPositions = {9, 14, 19, 24};

// Gives -1 for anything but a hexadecimal digit, which lets the caller test both digits of a pair
// before shifting them.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The text and the random source both give the bytes in reading order; the
// first three fields are big-endian in that order.
TGUID guidFromBytes(const std::array<std::uint8_t, 16>& bytes) {
    TGUID guid;
    // Each byte is widened to unsigned before its shift, as it would otherwise promote to signed
    // int and could reach the sign bit. Bytes 54 F5 2A 9C give 0x54F52A9C.
    guid.D1 = static_cast<std::uint32_t>(bytes[0]) << 24 |
              static_cast<std::uint32_t>(bytes[1]) << 16 |
              static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    guid.D2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    guid.D3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    for (std::size_t i = 0; i < 8; ++i) {
        guid.D4[i] = bytes[8 + i];
    }
    return guid;
}

} // namespace

std::string GuidToString(const TGUID& guid) {
    char text[GuidTextLength + 1];
    // The first two bytes of D4 form the fourth group and the other six the last.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.D1), static_cast<unsigned>(guid.D2),
                  static_cast<unsigned>(guid.D3), guid.D4[0], guid.D4[1], guid.D4[2], guid.D4[3],
                  guid.D4[4], guid.D4[5], guid.D4[6], guid.D4[7]);
    return text;
}

std::optional<TGUID> GuidFromString(std::string_view text) {
    // The length is tested first, so front() and back() are never called on an empty text.
    if (text.size() != GuidTextLength || text.front() != '{' || text.back() != '}') {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> bytes{};
    std::size_t byte = 0;
    // Stops before the closing brace. Past a hyphen i moves by 1, past a digit pair by 2, so a
    // pair never straddles a hyphen place.
    for (std::size_t i = 1; i + 1 < text.size();) {
        if (std::find(HyphenPositions.begin(), HyphenPositions.end(), i) != HyphenPositions.end()) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        // A hyphen in a digit's place fails here too, as hexValue gives -1 for it.
        if (high < 0 || low < 0 || byte >= bytes.size()) {
            return std::nullopt;
        }
        bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return guidFromBytes(bytes);
}

TGUID StringToGuid(std::string_view text) {
    if (auto guid = GuidFromString(text)) {
        return *guid;
    }
    throw EConvertError("'" + std::string(text) + "' is not a valid GUID value");
}

TGUID CreateGuid() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> byteValue(0, 255);
    std::array<std::uint8_t, 16> bytes{};
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(byteValue(device));
    }
    // Byte 6 is the high byte of D3, so the third group starts with 4: 0xF2 becomes 0x42.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    // Byte 8 becomes D4[0]. Its top two bits are set to 10, so the fourth group starts with 8, 9,
    // A or B: 0xF9 becomes 0xB9.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return guidFromBytes(bytes);
}
