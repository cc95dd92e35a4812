// SPDX-License-Identifier: MIT

#include "platform/graphics/Blend.h"
#include "platform/graphics/Resamplers.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Scales by copying, for each destination pixel, the one source pixel under its centre, with no
// averaging. Columns are mapped once into a table that every row reuses, while rows are mapped as
// they come. Destination pixels that map outside the source bitmap keep their old contents.
void TNearestResampler::Resample(TBitmap32& Dst, const TRect& DstRect, const TBitmap32& Src,
                                 const TRect& SrcRect, TDrawMode Mode) const {
    const TRect clip = IntersectRect(DstRect, Dst.BoundsRect());
    if (clip.IsEmpty() || SrcRect.IsEmpty()) {
        return;
    }
    // A clip that is not empty means DstRect has width and height, so neither division is by zero.
    const double sx = static_cast<double>(SrcRect.Width()) / DstRect.Width();
    const double sy = static_cast<double>(SrcRect.Height()) / DstRect.Height();
    const TRect srcClip = IntersectRect(SrcRect, Src.BoundsRect());
    // Source column of each destination column, -1 where it falls outside.
    std::vector<int> columns(clip.Width());
    for (int x = clip.Left; x < clip.Right; ++x) {
        // The 0.5 samples at the pixel centre: going from 4 columns to 8, sx is 0.5, and
        // destination offset 3 gives 1.75, so source offset 1.
        const auto c = SrcRect.Left + static_cast<int>(std::floor((x - DstRect.Left + 0.5) * sx));
        columns[x - clip.Left] = (c >= srcClip.Left && c < srcClip.Right) ? c : -1;
    }
    for (int y = clip.Top; y < clip.Bottom; ++y) {
        const auto r = SrcRect.Top + static_cast<int>(std::floor((y - DstRect.Top + 0.5) * sy));
        if (r < srcClip.Top || r >= srcClip.Bottom) {
            continue;
        }
        const TColor32* s = Src.ScanLine(r);
        TColor32* d = Dst.ScanLine(y) + clip.Left;
        for (int i = 0; i < clip.Width(); ++i) {
            if (columns[i] < 0) {
                continue;
            }
            d[i] = Mode == dmOpaque ? s[columns[i]] : ravlo::detail::BlendOver(s[columns[i]], d[i]);
        }
    }
}

std::unique_ptr<TCustomResampler> TNearestResampler::Clone() const {
    return std::make_unique<TNearestResampler>(*this);
}
