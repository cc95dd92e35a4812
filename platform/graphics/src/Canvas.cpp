// SPDX-License-Identifier: MIT

#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <vector>

namespace {

// The brush colour as a stored pixel: device pixels keep RGB, and a 32-bit
// device bitmap painted through the canvas gets opaque pixels.
std::uint32_t brushPixel(const TBrush& brush, TPixelFormat format) {
    const std::uint32_t rgb = ColorToColor32(brush.Color) & 0x00FFFFFF;
    return format == pf32bit ? (rgb | 0xFF000000) : rgb;
}

} // namespace

// Outside the bitmap the result is -1. The test must come before ScanLine, because the row pointer
// is indexed with no check of its own.
TColor TCanvas::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= owner_.Width() || y >= owner_.Height()) {
        return -1;
    }
    return WinColor(owner_.ScanLine(y)[x]);
}

// Writes outside the bitmap are dropped. The stored pixel follows the same rule as brushPixel: top
// byte 0xFF for pf32bit, 0 for other formats.
void TCanvas::SetPixel(int x, int y, TColor Color) {
    if (x < 0 || y < 0 || x >= owner_.Width() || y >= owner_.Height()) {
        return;
    }
    const std::uint32_t rgb = ColorToColor32(Color) & 0x00FFFFFF;
    owner_.ScanLine(y)[x] = owner_.PixelFormat() == pf32bit ? (rgb | 0xFF000000) : rgb;
}

void TCanvas::FillRect(const TRect& r) {
    if (Brush.Style == bsClear) {
        return;
    }
    // Clipping first keeps the raw row pointers below in range: columns -5 to 10 on a bitmap 8
    // wide become 0 to 8, right edge excluded.
    const TRect c = IntersectRect(r, TRect{0, 0, owner_.Width(), owner_.Height()});
    const std::uint32_t p = brushPixel(Brush, owner_.PixelFormat());
    for (int y = c.Top; y < c.Bottom; ++y) {
        std::fill(owner_.ScanLine(y) + c.Left, owner_.ScanLine(y) + c.Right, p);
    }
}

void TCanvas::FloodFill(int x, int y, TColor Color, TFillStyle FillStyle) {
    const int w = owner_.Width();
    const int h = owner_.Height();
    if (Brush.Style == bsClear || x < 0 || y < 0 || x >= w || y >= h) {
        return;
    }
    // The top byte is masked off here and in inArea, so alpha never decides a match. With
    // fsSurface the area is the pixels equal to Color; otherwise Color is the border that stops
    // the fill.
    const std::uint32_t key = ColorToColor32(Color) & 0x00FFFFFF;
    auto inArea = [&](int px, int py) {
        const bool same = (owner_.ScanLine(py)[px] & 0x00FFFFFF) == key;
        return FillStyle == fsSurface ? same : !same;
    };
    if (!inArea(x, y)) {
        return;
    }
    // Scanline fill with an explicit stack (no recursion on large areas);
    // a visited mask keeps it finite when the brush colour is in the area.
    std::vector<std::uint8_t> done(static_cast<std::size_t>(w) * h, 0);
    const std::uint32_t paint = brushPixel(Brush, owner_.PixelFormat());
    std::vector<std::pair<int, int>> stack{{x, y}};
    while (!stack.empty()) {
        const int sx = stack.back().first;
        const int sy = stack.back().second;
        stack.pop_back();
        auto isOpen = [&](int px) {
            return !done[static_cast<std::size_t>(sy) * w + px] && inArea(px, sy);
        };
        // A run taken from the stack earlier may have covered this seed since it was pushed, so it
        // is tested again.
        if (!isOpen(sx)) {
            continue;
        }
        int left = sx;
        while (left > 0 && isOpen(left - 1)) {
            --left;
        }
        int right = sx;
        while (right + 1 < w && isOpen(right + 1)) {
            ++right;
        }
        for (int px = left; px <= right; ++px) {
            done[static_cast<std::size_t>(sy) * w + px] = 1;
        }
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= h) {
                continue;
            }
            // Pushes one seed per open stretch, at its first pixel within the run. With a run of 2
            // to 7 and columns 2, 3, 5 and 6 open in row ny, only 2 and 5 are pushed; popping a
            // seed widens it both ways, even past this run.
            for (int px = left; px <= right; ++px) {
                if (!done[static_cast<std::size_t>(ny) * w + px] && inArea(px, ny) &&
                    (px == left || done[static_cast<std::size_t>(ny) * w + px - 1] ||
                     !inArea(px - 1, ny))) {
                    stack.emplace_back(px, ny);
                }
            }
        }
        // Painting can change what inArea answers for these pixels, but they are already marked
        // done and done is tested first.
        std::uint32_t* row = owner_.ScanLine(sy);
        std::fill(row + left, row + right + 1, paint);
    }
}
