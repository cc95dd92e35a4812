// SPDX-License-Identifier: MIT

#include "platform/threads/TickCount.h"

#include <chrono>

// Truncates the steady clock's milliseconds to 32 bits, so the count wraps to zero after about
// 49.7 days.
std::uint32_t GetTickCount() {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}
