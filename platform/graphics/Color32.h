// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>

// A 32-bit colour, alpha in the top byte (AARRGGBB), not premultiplied.
using TColor32 = std::uint32_t;

//@{
// One byte of a colour.
constexpr std::uint8_t AlphaComponent(TColor32 c) {
    return static_cast<std::uint8_t>(c >> 24);
}
constexpr std::uint8_t RedComponent(TColor32 c) {
    return static_cast<std::uint8_t>(c >> 16);
}
constexpr std::uint8_t GreenComponent(TColor32 c) {
    return static_cast<std::uint8_t>(c >> 8);
}
constexpr std::uint8_t BlueComponent(TColor32 c) {
    return static_cast<std::uint8_t>(c);
}
//@}

// The colour of those bytes (opaque unless a is given).
constexpr TColor32 Color32(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 0xFF) {
    return (TColor32{a} << 24) | (TColor32{r} << 16) | (TColor32{g} << 8) | TColor32{b};
}

// Opaque black and white.
constexpr TColor32 clBlack32 = 0xFF000000;
constexpr TColor32 clWhite32 = 0xFFFFFFFF;
