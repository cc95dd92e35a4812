// SPDX-License-Identifier: MIT

#pragma once

// Bytes as lower-case hexadecimal digits, two per byte.

#include <cstdint>
#include <string>
#include <vector>

namespace ravlo::test {

inline std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

} // namespace ravlo::test
