// SPDX-License-Identifier: MIT

#pragma once

// A rectangle of pixels: Left and Top inside, Right and Bottom just outside,
// so a bitmap's bounds are (0, 0, Width, Height).
struct TRect {
    int Left = 0;   // first column inside
    int Top = 0;    // first row inside
    int Right = 0;  // first column outside
    int Bottom = 0; // first row outside

    constexpr int Width() const { return Right - Left; }                      // in pixels
    constexpr int Height() const { return Bottom - Top; }                     // in pixels
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; } // holds no pixel
    constexpr bool operator==(const TRect&) const = default;                  // all four equal
};

// The rectangle of those four edges.
constexpr TRect MakeRect(int left, int top, int right, int bottom) {
    return TRect{left, top, right, bottom};
}

// The overlap of two rectangles; empty (all zero) when they do not meet.
constexpr TRect IntersectRect(const TRect& a, const TRect& b) {
    TRect r{a.Left > b.Left ? a.Left : b.Left, a.Top > b.Top ? a.Top : b.Top,
            a.Right < b.Right ? a.Right : b.Right, a.Bottom < b.Bottom ? a.Bottom : b.Bottom};
    return r.IsEmpty() ? TRect{} : r;
}
