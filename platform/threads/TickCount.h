// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>

// Milliseconds of a monotonic clock (time since boot), wrapping after about
// 49.7 days like the system tick count it replaces. Intervals are taken as
// unsigned 32-bit differences, which stay right across the wrap.
std::uint32_t GetTickCount();
