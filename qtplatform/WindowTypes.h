// SPDX-License-Identifier: MIT

#pragma once

// The window-message vocabulary that the dialog records and the programs
// share. This header stays free of Qt so that record definitions built on it
// can be read by code that has no toolkit.
//
// A window handle is a Qt window id (WId, a quintptr): the widget it names is
// found with FindWindowWidget. Message parameters keep their native widths,
// so a pointer fits in either of them.

#include <cstdint>

using HWND = std::uintptr_t;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
