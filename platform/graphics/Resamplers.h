// SPDX-License-Identifier: MIT

#pragma once

// Resamplers draw one bitmap scaled onto another. The kernel resampler is
// separable (a horizontal and a vertical pass with weights computed once
// per column and row), works on premultiplied alpha inside so transparent
// pixels leave no dark fringe, and rounds to 8 bits only at the end.

#include <ravlo/platform/graphics/Bitmap32.h>
#include <ravlo/platform/graphics/Rect.h>

#include <memory>

// A reconstruction kernel: Filter(x) for |x| below Width(), 0 beyond.
class TCustomKernel {
public:
    virtual ~TCustomKernel() = default;
    virtual double Filter(double x) const = 0;                // the weight at distance x
    virtual double GetWidth() const = 0;                      // the kernel's half width
    virtual std::unique_ptr<TCustomKernel> Clone() const = 0; // a copy, owned by the caller
};

// Lanczos windowed sinc: sinc(x) * sinc(x / Width) for |x| < Width.
class TLanczosKernel final : public TCustomKernel {
public:
    static constexpr double kDefaultWidth = 3.0; // Lanczos-3

    //@{
    // TCustomKernel's.
    double Filter(double x) const override;
    double GetWidth() const override { return width_; }
    //@}
    // Widths below 1 are raised to 1.
    void SetWidth(double Width) { width_ = Width < 1.0 ? 1.0 : Width; }
    std::unique_ptr<TCustomKernel> Clone() const override; // a copy, owned by the caller

private:
    double width_ = kDefaultWidth;
};

// How a bitmap is drawn scaled onto another (TBitmap32::Draw).
class TCustomResampler {
public:
    virtual ~TCustomResampler() = default;
    // Draws SrcRect of Src scaled onto DstRect of Dst; only the part of
    // DstRect inside Dst is written. dmOpaque copies, dmBlend blends the
    // result over Dst with its alpha.
    virtual void Resample(TBitmap32& Dst, const TRect& DstRect, const TBitmap32& Src,
                          const TRect& SrcRect, TDrawMode Mode) const = 0;
    virtual std::unique_ptr<TCustomResampler> Clone() const = 0; // a copy, owned by the caller
};

// Each destination pixel takes the source pixel under its centre.
class TNearestResampler final : public TCustomResampler {
public:
    void Resample(TBitmap32& Dst, const TRect& DstRect, const TBitmap32& Src, const TRect& SrcRect,
                  TDrawMode Mode) const override;
    std::unique_ptr<TCustomResampler> Clone() const override; // a copy, owned by the caller
};

// Convolution with a kernel (a Lanczos kernel of width 3 unless set). When
// shrinking, the kernel is widened by the scale factor so every source
// pixel contributes; near the source's edges the weights are renormalised
// over the pixels that exist, so a constant picture stays constant.
class TKernelResampler final : public TCustomResampler {
public:
    TKernelResampler();
    explicit TKernelResampler(std::unique_ptr<TCustomKernel> Kernel); // takes Kernel over
    ~TKernelResampler() override;

    const TCustomKernel& Kernel() const { return *kernel_; } // the kernel in use
    // The resampler owns its kernel.
    void SetKernel(std::unique_ptr<TCustomKernel> Kernel);

    void Resample(TBitmap32& Dst, const TRect& DstRect, const TBitmap32& Src, const TRect& SrcRect,
                  TDrawMode Mode) const override;
    std::unique_ptr<TCustomResampler> Clone() const override; // a copy, owned by the caller

private:
    std::unique_ptr<TCustomKernel> kernel_;
};
