// SPDX-License-Identifier: MIT

#include "platform/graphics/Bitmap32.h"

#include "platform/graphics/Blend.h"
#include "platform/graphics/Resamplers.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>

// Manages the pixel storage of TBitmap32 and its basic operations: sizing, copying, clipped access
// and drawing one bitmap into another. SetWidth and SetHeight go through SetSize, which swaps in a
// new buffer that calloc has zeroed. SetSize and Assign allocate before they touch a member, so an
// exception leaves the old state whole. Draw handles unscaled rows itself and otherwise hands over
// to the source's resampler.
template <typename T> T* ravlo::detail::ZeroedAllocator<T>::allocate(std::size_t n) {
    // calloc may return null for zero elements, which the test below would take for lack of
    // memory.
    if (n == 0) {
        n = 1;
    }
    void* p = std::calloc(n, sizeof(T));
    if (!p) {
        throw std::bad_alloc();
    }
    return static_cast<T*>(p);
}

template <typename T>
void ravlo::detail::ZeroedAllocator<T>::deallocate(T* p, std::size_t) noexcept {
    std::free(p);
}

template struct ravlo::detail::ZeroedAllocator<TColor32>;

// Starts with a resampler because Assign clones the source's without a null test; SetResampler
// refuses null for the same reason.
TBitmap32::TBitmap32() : resampler_(std::make_unique<TNearestResampler>()) {}

TBitmap32::TBitmap32(int width, int height) : TBitmap32() {
    SetSize(width, height);
}

TBitmap32::~TBitmap32() = default;

void TBitmap32::SetWidth(int width) {
    SetSize(width, height_);
}

void TBitmap32::SetHeight(int height) {
    SetSize(width_, height);
}

// Negative sizes count as 0. An unchanged size keeps the pixels; a changed one drops them all
// instead of cropping or extending the picture.
void TBitmap32::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) {
        return;
    }
    // Widened before multiplying: 100000 x 100000 is 10^10, beyond a 32-bit int.
    const std::int64_t count = std::int64_t{width} * height;
    if (count > kMaxPixels) {
        throw std::length_error("TBitmap32: size too large");
    }
    // Allocate before changing anything, so a failed allocation leaves the
    // bitmap as it was.
    // Zeroed by the allocator (no fill of its own).
    PixelVector pixels(static_cast<std::size_t>(count));
    pixels_.swap(pixels);
    width_ = width;
    height_ = height;
}

void TBitmap32::Assign(const TBitmap32& Source) {
    if (&Source == this) {
        return;
    }
    PixelVector pixels = Source.pixels_;
    std::vector<TColor32> stipple = Source.stipple_;
    auto resampler = Source.resampler_->Clone();
    pixels_.swap(pixels);
    stipple_.swap(stipple);
    resampler_ = std::move(resampler);
    width_ = Source.width_;
    height_ = Source.height_;
    drawMode_ = Source.drawMode_;
    StippleStep = Source.StippleStep;
    StippleCounter = Source.StippleCounter;
}

TColor32 TBitmap32::PixelS(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return 0;
    }
    return Pixel(x, y);
}

void TBitmap32::SetPixelS(int x, int y, TColor32 c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    SetPixel(x, y, c);
}

void TBitmap32::Clear(TColor32 Color) {
    std::fill(pixels_.begin(), pixels_.end(), Color);
}

void TBitmap32::FillRectS(const TRect& r, TColor32 Color) {
    const TRect c = IntersectRect(r, BoundsRect());
    for (int y = c.Top; y < c.Bottom; ++y) {
        std::fill(ScanLine(y) + c.Left, ScanLine(y) + c.Right, Color);
    }
}

void TBitmap32::SetResampler(std::unique_ptr<TCustomResampler> Resampler) {
    if (!Resampler) {
        throw std::invalid_argument("TBitmap32: a bitmap needs a resampler");
    }
    resampler_ = std::move(Resampler);
}

void TBitmap32::Draw(const TRect& DstRect, const TRect& SrcRect, const TBitmap32& Source) {
    if (DstRect.IsEmpty() || SrcRect.IsEmpty() || Source.Empty() || Empty()) {
        return;
    }
    if (DstRect.Width() == SrcRect.Width() && DstRect.Height() == SrcRect.Height()) {
        // Unscaled: every resampler would reproduce the pixels, so copy them
        // directly (no premultiplication round trip).
        const TRect src = IntersectRect(SrcRect, Source.BoundsRect());
        // Offset from source to destination coordinates, taken from the unclipped rectangles so
        // that clipping doesn't shift the picture. With SrcRect.Left -2 and DstRect.Left 5, dx is
        // 7: source column 0, the first that exists, lands in column 7.
        const int dx = DstRect.Left - SrcRect.Left;
        const int dy = DstRect.Top - SrcRect.Top;
        const TRect dst = IntersectRect(
            IntersectRect(TRect{src.Left + dx, src.Top + dy, src.Right + dx, src.Bottom + dy},
                          DstRect),
            BoundsRect());
        for (int y = dst.Top; y < dst.Bottom; ++y) {
            const TColor32* s = Source.ScanLine(y - dy) + (dst.Left - dx);
            TColor32* d = ScanLine(y) + dst.Left;
            // Opaque mode copies alpha as well; every other mode blends.
            if (Source.DrawMode() == dmOpaque) {
                std::copy(s, s + dst.Width(), d);
            } else {
                for (int x = 0; x < dst.Width(); ++x) {
                    d[x] = ravlo::detail::BlendOver(s[x], d[x]);
                }
            }
        }
        return;
    }
    // The source's resampler and draw mode apply, not those of this bitmap, and both rectangles
    // are passed on unclipped.
    Source.Resampler().Resample(*this, DstRect, Source, SrcRect, Source.DrawMode());
}

void TBitmap32::Draw(int x, int y, const TBitmap32& Source) {
    Draw(TRect{x, y, x + Source.Width(), y + Source.Height()}, Source.BoundsRect(), Source);
}
