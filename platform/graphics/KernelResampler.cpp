// The separable kernel resampler. The vertical pass runs first because it
// streams whole source rows through one long multiply-add loop; the
// horizontal pass then works on a single row of the destination height.
// Pixels are premultiplied as floats while filtering and rounded to 8 bits
// only when written, so a transparent neighbour pulls no colour into an
// edge (no dark fringe) and no precision is lost between the passes.

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/Resamplers.h"
#include "platform/graphics/detail/Blend.h"
#include "platform/graphics/detail/KernelWeights.h"

namespace {

using ravlo::detail::AxisWeights;

// The hot loop; built twice so CPUs with AVX2 get twice the lanes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__) &&              \
    !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void addScaled(float* __restrict acc, const float* __restrict row, float w, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        acc[i] += w * row[i];
    }
}

// Source row r, columns [colLo, colHi), premultiplied: (b, g, r, a) with
// colours scaled by alpha / 255, all on the 0..255 scale.
void premultiplyRow(const TBitmap32& src, int r, int colLo, int colHi, float* out) {
    const TColor32* s = src.ScanLine(r);
    for (int x = colLo; x < colHi; ++x, out += 4) {
        const TColor32 c = s[x];
        const std::uint32_t a = c >> 24;
        if (a == 0) {
            out[0] = out[1] = out[2] = out[3] = 0.0f;
            continue;
        }
        const float k = static_cast<float>(a) * (1.0f / 255.0f);
        out[0] = static_cast<float>(c & 0xFF) * k;
        out[1] = static_cast<float>((c >> 8) & 0xFF) * k;
        out[2] = static_cast<float>((c >> 16) & 0xFF) * k;
        out[3] = static_cast<float>(a);
    }
}

std::uint32_t toByte(float v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

// Back from premultiplied floats to one AARRGGBB pixel.
TColor32 unpremultiply(const float* p) {
    const float a = std::min(p[3], 255.0f);
    const std::uint32_t alpha = toByte(a);
    if (alpha == 0) {
        return 0;
    }
    const float k = 255.0f / a;
    return (alpha << 24) | (toByte(p[2] * k) << 16) | (toByte(p[1] * k) << 8) | toByte(p[0] * k);
}

// Keeps the premultiplied source rows that the current destination row
// needs; rows are requested in non-decreasing windows, so a ring as deep as
// the widest window converts every source row once.
class RowCache {
public:
    RowCache(const TBitmap32& src, int colLo, int colHi, int depth)
        : src_(src), colLo_(colLo), colHi_(colHi), width_(std::size_t(colHi - colLo) * 4),
          tags_(std::max(depth, 1), -1), rows_(tags_.size() * width_) {}

    const float* Row(int r) {
        const std::size_t slot = static_cast<std::size_t>(r) % tags_.size();
        float* row = &rows_[slot * width_];
        if (tags_[slot] != r) {
            premultiplyRow(src_, r, colLo_, colHi_, row);
            tags_[slot] = r;
        }
        return row;
    }

private:
    const TBitmap32& src_;
    int colLo_;
    int colHi_;
    std::size_t width_;
    std::vector<int> tags_;
    std::vector<float> rows_;
};

} // namespace

TKernelResampler::TKernelResampler() : kernel_(std::make_unique<TLanczosKernel>()) {}

TKernelResampler::TKernelResampler(std::unique_ptr<TCustomKernel> Kernel) {
    SetKernel(std::move(Kernel));
}

TKernelResampler::~TKernelResampler() = default;

void TKernelResampler::SetKernel(std::unique_ptr<TCustomKernel> Kernel) {
    kernel_ = Kernel ? std::move(Kernel) : std::make_unique<TLanczosKernel>();
}

std::unique_ptr<TCustomResampler> TKernelResampler::Clone() const {
    return std::make_unique<TKernelResampler>(kernel_->Clone());
}

void TKernelResampler::Resample(TBitmap32& Dst, const TRect& DstRect, const TBitmap32& Src,
                                const TRect& SrcRect, TDrawMode Mode) const {
    const TRect clip = IntersectRect(DstRect, Dst.BoundsRect());
    const TRect srcClip = IntersectRect(SrcRect, Src.BoundsRect());
    if (clip.IsEmpty() || SrcRect.IsEmpty() || srcClip.IsEmpty()) {
        return;
    }
    const AxisWeights wx = ravlo::detail::BuildAxisWeights(
        *kernel_, DstRect.Left, DstRect.Width(), clip.Left, clip.Right, SrcRect.Left,
        SrcRect.Width(), srcClip.Left, srcClip.Right);
    const AxisWeights wy = ravlo::detail::BuildAxisWeights(
        *kernel_, DstRect.Top, DstRect.Height(), clip.Top, clip.Bottom, SrcRect.Top,
        SrcRect.Height(), srcClip.Top, srcClip.Bottom);
    const int colLo = wx.srcMin;
    const int colHi = wx.srcMax;
    if (colLo >= colHi) {
        return;
    }
    const std::size_t rowFloats = static_cast<std::size_t>(colHi - colLo) * 4;
    RowCache cache(Src, colLo, colHi, wy.stride);
    std::vector<float> column(rowFloats);
    std::vector<TColor32> out(static_cast<std::size_t>(clip.Width()));

    for (int y = clip.Top; y < clip.Bottom; ++y) {
        const int ey = y - wy.dstFirst;
        if (wy.count[ey] == 0) {
            continue;
        }
        std::fill(column.begin(), column.end(), 0.0f);
        const float* vw = &wy.weights[static_cast<std::size_t>(ey) * wy.stride];
        for (int k = 0; k < wy.count[ey]; ++k) {
            addScaled(column.data(), cache.Row(wy.first[ey] + k), vw[k], rowFloats);
        }
        for (int x = clip.Left; x < clip.Right; ++x) {
            const int ex = x - wx.dstFirst;
            float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            const float* hw = &wx.weights[static_cast<std::size_t>(ex) * wx.stride];
            const float* p = &column[static_cast<std::size_t>(wx.first[ex] - colLo) * 4];
            for (int k = 0; k < wx.count[ex]; ++k, p += 4) {
                for (int c = 0; c < 4; ++c) {
                    acc[c] += hw[k] * p[c];
                }
            }
            out[ex] = wx.count[ex] == 0 ? 0 : unpremultiply(acc);
        }
        TColor32* d = Dst.ScanLine(y) + clip.Left;
        if (Mode == dmOpaque) {
            std::copy(out.begin(), out.end(), d);
        } else {
            for (int i = 0; i < clip.Width(); ++i) {
                d[i] = ravlo::detail::BlendOver(out[i], d[i]);
            }
        }
    }
}
