// SPDX-License-Identifier: MIT

#pragma once

// A 32-bit bitmap: AARRGGBB pixels (not premultiplied), row-major, top row
// first. Carries its own recursive lock so threads that share a bitmap can
// take turns with it; no operation takes the lock by itself.

#include <ravlo/platform/graphics/Color32.h>
#include <ravlo/platform/graphics/Rect.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

class TStream;
class TBitmap;

namespace ravlo::detail {
// Pixel storage straight from calloc, with value-initialisation left to it:
// a large bitmap gets pages the system hands out already zeroed, instead of
// being filled with zeros once more.
template <typename T> struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <typename U> ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n);
    void deallocate(T* p, std::size_t) noexcept;
    // calloc has zeroed the memory already.
    template <typename U> void construct(U*) noexcept {}
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U> bool operator==(const ZeroedAllocator<U>&) const noexcept { return true; }
};
} // namespace ravlo::detail
class TCustomResampler;

// How a bitmap is combined with its destination when it is drawn onto
// another one: copied as it stands, or blended over with its own alpha.
enum TDrawMode : std::uint8_t { dmOpaque, dmBlend };

// A 32-bit bitmap (non-premultiplied AARRGGBB pixels) with its own lock,
// lines, stipple and drawing through a resampler. The lock guards it where
// two threads meet (a render's copy-in and hand-back); otherwise one thread
// uses it at a time.
class TBitmap32 {
public:
    // Largest pixel count a bitmap may hold (1 GiB of pixels); larger sizes
    // raise std::length_error instead of trying to allocate.
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

    TBitmap32();
    TBitmap32(int width, int height); // a bitmap of that size, all pixels 0
    ~TBitmap32();
    TBitmap32(const TBitmap32&) = delete;
    TBitmap32& operator=(const TBitmap32&) = delete;

    // --- the bitmap's own lock (recursive) ---
    //@{
    // Takes, gives back or tries to take the bitmap's lock.
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }
    bool TryLock() { return lock_.try_lock(); }
    //@}
    //@{
    // BasicLockable, so std::lock_guard / std::scoped_lock work on a bitmap.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    //@}

    // --- size ---
    //@{
    // Any change of size discards the picture: every pixel becomes 0
    // (transparent black). Negative sizes count as 0.
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetWidth(int width);
    void SetHeight(int height);
    void SetSize(int width, int height);
    //@}
    bool Empty() const { return width_ == 0 || height_ == 0; }        // no pixels
    TRect BoundsRect() const { return TRect{0, 0, width_, height_}; } // the whole bitmap

    // Copies size, pixels, draw mode and a copy of the resampler of Source.
    void Assign(const TBitmap32& Source);
    // Converts a device bitmap: same size and picture; opaque unless the
    // device bitmap has 32 bits per pixel (alpha carries over) or is
    // transparent (its transparent colour gets alpha 0).
    void Assign(const TBitmap& Source);

    // --- pixels ---
    //@{
    // All pixels, row by row from the top (Width() * Height() of them).
    TColor32* Bits() { return pixels_.data(); }
    const TColor32* Bits() const { return pixels_.data(); }
    //@}
    //@{
    // Row y (0 at the top), unchecked.
    TColor32* ScanLine(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    const TColor32* ScanLine(int y) const {
        return pixels_.data() + static_cast<std::size_t>(y) * width_;
    }
    //@}
    //@{
    // Unchecked access; the S ("safe") variants ignore or answer 0 outside.
    TColor32 Pixel(int x, int y) const { return ScanLine(y)[x]; }
    void SetPixel(int x, int y, TColor32 c) { ScanLine(y)[x] = c; }
    TColor32 PixelS(int x, int y) const;
    void SetPixelS(int x, int y, TColor32 c);
    //@}

    // Every pixel becomes Color.
    void Clear(TColor32 Color = 0);
    // Writes Color into the rectangle, clipped to the bitmap.
    void FillRectS(const TRect& r, TColor32 Color);

    // --- lines ---
    // Writes Color into row y from x1 to x2 inclusive, clipped.
    void HorzLineS(int x1, int y, int x2, TColor32 Color);
    // Blends Color over the pixels of the straight line from (x1, y1) to
    // (x2, y2), the end point excluded, clipped.
    void LineTS(int x1, int y1, int x2, int y2, TColor32 Color);

    // The stipple: a colour pattern read at a moving counter. The colour for
    // a pixel is the pattern interpolated linearly at the counter (wrapping
    // at the pattern's end); then the counter grows by the step. Step and
    // counter are 32-bit floats, and their rounding is part of the picture.
    //@{
    // The pattern.
    void SetStipple(std::vector<TColor32> Pattern);
    const std::vector<TColor32>& Stipple() const { return stipple_; }
    //@}
    float StippleStep = 1.0f;    // how far the counter moves per pixel
    float StippleCounter = 0.0f; // where in the pattern the next colour is read
    // The colour at the counter; advances the counter.
    TColor32 GetStippleColor();
    // Count colours, exactly as Count calls of GetStippleColor would give
    // them, leaving the counter where they would. A caller that needs the
    // same run many times can keep it instead of recomputing it.
    void GetStippleColors(TColor32* Colors, std::size_t Count);
    // Blends Colors[0 .. Count) over column x, Colors[0] at row y and on
    // downwards; clipped.
    void BlendColumn(int x, int y, const TColor32* Colors, std::size_t Count);
    // Blends the stipple colours over column x from y1 to y2 inclusive
    // (either direction). Pixels clipped away still advance the counter, so
    // clipping never shifts the pattern.
    void VertLineTSP(int x, int y1, int y2);

    // --- drawing onto other bitmaps ---
    //@{
    // How this bitmap is combined when drawn onto another.
    TDrawMode DrawMode() const { return drawMode_; }
    void SetDrawMode(TDrawMode Mode) { drawMode_ = Mode; }
    //@}
    //@{
    // The resampler used when this bitmap is drawn scaled; the bitmap owns
    // it. A new bitmap has a TNearestResampler.
    TCustomResampler& Resampler() const { return *resampler_; }
    void SetResampler(std::unique_ptr<TCustomResampler> Resampler);
    //@}
    // Draws SrcRect of Source onto DstRect of this bitmap, scaled through
    // Source's resampler and combined by Source's draw mode; clipped.
    void Draw(const TRect& DstRect, const TRect& SrcRect, const TBitmap32& Source);
    // Unscaled: Source's top-left corner at (x, y).
    void Draw(int x, int y, const TBitmap32& Source);

    // --- files and streams ---
    // BMP file format, 32 bits per pixel, alpha kept.
    void SaveToStream(TStream& Stream) const;
    // Reads a BMP of 24 or 32 bits per pixel (24-bit pixels come in opaque).
    // Throws std::runtime_error on malformed data; the bitmap is unchanged
    // then.
    void LoadFromStream(TStream& Stream);
    // BMP or PNG, told by content. Throws std::runtime_error on failure.
    void LoadFromFile(const std::string& FileName);

private:
    std::recursive_mutex lock_;
    int width_ = 0;
    int height_ = 0;
    using PixelVector = std::vector<TColor32, ravlo::detail::ZeroedAllocator<TColor32>>;
    PixelVector pixels_;
    std::vector<TColor32> stipple_;
    TDrawMode drawMode_ = dmOpaque;
    std::unique_ptr<TCustomResampler> resampler_;
};
