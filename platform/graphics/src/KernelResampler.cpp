// SPDX-License-Identifier: MIT
//
// The separable kernel resampler. The vertical pass runs first because it
// streams whole source rows through one long multiply-add loop; the
// horizontal pass then works on a single row of the destination height.
// Pixels are premultiplied as floats while filtering and rounded to 8 bits
// only when written, so a transparent neighbour pulls no colour into an
// edge (no dark fringe) and no precision is lost between the passes.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/graphics/Blend.h"
#include "platform/graphics/CpuLevel.h"
#include "platform/graphics/KernelWeights.h"
#include "platform/graphics/Resamplers.h"

namespace {

using ravlo::detail::AxisWeights;

using Pixel4 = ravlo::detail::TPixel4;
using ravlo::detail::Unpremultiply;

// The hot loop; built for each CpuLevel so CPUs with AVX2 or AVX-512 get
// two or four times the lanes.
[[gnu::always_inline]] inline void
addScaledBody(float* __restrict acc, const std::uint16_t* __restrict row, float w, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        acc[i] += w * static_cast<float>(row[i]);
    }
}

RAVLO_TARGET_LEVEL4 void addScaledLevel4(float* __restrict acc, const std::uint16_t* __restrict row,
                                         float w, std::size_t n) {
    addScaledBody(acc, row, w, n);
}
RAVLO_TARGET_LEVEL3 void addScaledLevel3(float* __restrict acc, const std::uint16_t* __restrict row,
                                         float w, std::size_t n) {
    addScaledBody(acc, row, w, n);
}
void addScaledBaseline(float* __restrict acc, const std::uint16_t* __restrict row, float w,
                       std::size_t n) {
    addScaledBody(acc, row, w, n);
}

void addScaled(float* __restrict acc, const std::uint16_t* __restrict row, float w, std::size_t n) {
    ravlo::detail::ForCpuLevel(addScaledLevel4, addScaledLevel3, addScaledBaseline)(acc, row, w, n);
}

// Transparent stretches are common (a waveform is mostly empty space), so
// rows are tracked in blocks of this many pixels and empty blocks skipped.
constexpr int kBlockPixels = 32;
constexpr std::size_t kBlockFloats = kBlockPixels * 4;

// Source row r, columns [colLo, colHi), premultiplied and exact in 16 bits:
// (b, g, r) times alpha and alpha times 255, all on the 0..65025 scale (the
// weights carry the 1/255 back). Half the bytes of floats, which keeps the
// rows a destination row needs in the second-level cache. Marks the blocks
// that hold any paint. Integer work only, so every build gives the same
// values; the wider ones convert a block in a few vector steps.
[[gnu::always_inline]] inline void premultiplyRowBody(const TBitmap32& src, int r, int colLo,
                                                      int colHi, std::uint16_t* out,
                                                      std::uint8_t* blockUsed) {
    const TColor32* s = src.ScanLine(r) + colLo;
    const int n = colHi - colLo;
    for (int b = 0; b * kBlockPixels < n; ++b) {
        const int begin = b * kBlockPixels;
        const int end = std::min(n, begin + kBlockPixels);
        std::uint32_t any = 0;
        for (int x = begin; x < end; ++x) {
            any |= s[x];
        }
        // An empty block is never read (its mark says so): leave it.
        blockUsed[b] = (any >> 24) != 0;
        if (!blockUsed[b]) {
            continue;
        }
        int x = begin;
#if defined(__SSE2__)
        // Four pixels per step: bytes widened to 16-bit lanes and multiplied
        // by the pixel's alpha (by 255 in the alpha lane). Every product fits
        // 16 bits, so these are the same integers as the loop below.
        const __m128i zero = _mm_setzero_si128();
        const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
        const __m128i alphaLane = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
        auto two = [&](__m128i px) {
            const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, 0xFF), 0xFF);
            const __m128i factor = _mm_or_si128(_mm_and_si128(alpha, colourLanes), alphaLane);
            return _mm_mullo_epi16(px, factor);
        };
        for (; x + 4 <= end; x += 4) {
            __m128i px;
            std::memcpy(&px, s + x, sizeof px);
            std::uint16_t* o = out + static_cast<std::size_t>(x) * 4;
            const __m128i lo = two(_mm_unpacklo_epi8(px, zero));
            const __m128i hi = two(_mm_unpackhi_epi8(px, zero));
            std::memcpy(o, &lo, sizeof lo);
            std::memcpy(o + 8, &hi, sizeof hi);
        }
#endif
        for (; x < end; ++x) {
            const TColor32 c = s[x];
            const std::uint32_t a = c >> 24;
            std::uint16_t* o = out + static_cast<std::size_t>(x) * 4;
            o[0] = static_cast<std::uint16_t>((c & 0xFF) * a);
            o[1] = static_cast<std::uint16_t>(((c >> 8) & 0xFF) * a);
            o[2] = static_cast<std::uint16_t>(((c >> 16) & 0xFF) * a);
            o[3] = static_cast<std::uint16_t>(a * 255);
        }
    }
}

RAVLO_TARGET_LEVEL4 void premultiplyRowLevel4(const TBitmap32& src, int r, int colLo, int colHi,
                                              std::uint16_t* out, std::uint8_t* blockUsed) {
    premultiplyRowBody(src, r, colLo, colHi, out, blockUsed);
}
RAVLO_TARGET_LEVEL3 void premultiplyRowLevel3(const TBitmap32& src, int r, int colLo, int colHi,
                                              std::uint16_t* out, std::uint8_t* blockUsed) {
    premultiplyRowBody(src, r, colLo, colHi, out, blockUsed);
}
void premultiplyRowBaseline(const TBitmap32& src, int r, int colLo, int colHi, std::uint16_t* out,
                            std::uint8_t* blockUsed) {
    premultiplyRowBody(src, r, colLo, colHi, out, blockUsed);
}

void premultiplyRow(const TBitmap32& src, int r, int colLo, int colHi, std::uint16_t* out,
                    std::uint8_t* blockUsed) {
    ravlo::detail::ForCpuLevel(premultiplyRowLevel4, premultiplyRowLevel3,
                               premultiplyRowBaseline)(src, r, colLo, colHi, out, blockUsed);
}

// Keeps the premultiplied source rows that the current destination row
// needs; rows are requested in non-decreasing windows, so a ring as deep as
// the widest window converts every source row once.
class RowCache {
public:
    // Half-open ranges of neighbouring painted blocks.
    using Runs = std::vector<std::pair<std::size_t, std::size_t>>;

    struct Row {
        const std::uint16_t* pixels;
        const Runs& runs;
    };

    RowCache(const TBitmap32& src, int colLo, int colHi, int depth)
        : src_(src), colLo_(colLo), colHi_(colHi), width_(std::size_t(colHi - colLo) * 4),
          blocks_((colHi - colLo + kBlockPixels - 1) / kBlockPixels), tags_(std::max(depth, 1), -1),
          // Left uninitialised: only painted blocks are ever read, and those
          // are written first.
          rows_(std::make_unique_for_overwrite<std::uint16_t[]>(tags_.size() * width_)),
          used_(blocks_), runs_(tags_.size()) {}

    std::size_t Blocks() const { return blocks_; }

    // The row's pixels and its painted runs, found once per source row
    // rather than once for every destination row that reads it.
    Row Get(int r) {
        const std::size_t slot = static_cast<std::size_t>(r) % tags_.size();
        std::uint16_t* row = &rows_[slot * width_];
        Runs& runs = runs_[slot];
        if (tags_[slot] != r) {
            tags_[slot] = -1; // until the row is complete
            premultiplyRow(src_, r, colLo_, colHi_, row, used_.data());
            runs.clear();
            for (std::size_t b = 0; b < blocks_;) {
                if (!used_[b]) {
                    ++b;
                    continue;
                }
                const std::size_t first = b;
                while (b < blocks_ && used_[b]) {
                    ++b;
                }
                runs.emplace_back(first, b);
            }
            tags_[slot] = r;
        }
        return {row, runs};
    }

private:
    const TBitmap32& src_;
    int colLo_;
    int colHi_;
    std::size_t width_;
    std::size_t blocks_;
    std::vector<int> tags_;
    std::unique_ptr<std::uint16_t[]> rows_;
    std::vector<std::uint8_t> used_;
    std::vector<Runs> runs_;
};

// acc += w * row over the painted runs, one call per run.
void addScaledRuns(float* acc, const RowCache::Row& row, float w, std::size_t rowFloats,
                   std::uint8_t* accUsed) {
    for (const auto& [first, last] : row.runs) {
        std::fill(accUsed + first, accUsed + last, std::uint8_t{1});
        const std::size_t from = first * kBlockFloats;
        const std::size_t to = std::min(last * kBlockFloats, rowFloats);
        addScaled(acc + from, row.pixels + from, w, to - from);
    }
}

// Whether any column block that destination entry ex reads holds paint.
[[gnu::always_inline]] inline bool
entryHasPaint(const AxisWeights& wx, const std::uint8_t* columnUsed, int colLo, int ex) {
    const int n = wx.count[ex];
    const int from = wx.first[ex] - colLo;
    bool any = false;
    for (int b = from / kBlockPixels; n > 0 && b <= (from + n - 1) / kBlockPixels; ++b) {
        any = any || columnUsed[b] != 0;
    }
    return any;
}

[[gnu::always_inline]] inline Pixel4 loadPixel(const float* p) {
    Pixel4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr int kGroup = 8;

// How the horizontal pass takes a row's destination entries: groups of
// kGroup neighbours with equal tap counts (all but those near the edges),
// one at a time elsewhere. A group's weights are stored tap by tap, the
// group's kGroup weights for one tap side by side, so a single pointer
// walks them; the values are the entries' own floats.
struct HorizontalPlan {
    std::vector<std::uint8_t> groups; // the size of each group, in order
    std::vector<float> weights;       // laid out as AxisWeights::weights
};

HorizontalPlan planHorizontal(const AxisWeights& wx, int firstEntry, int count) {
    HorizontalPlan plan;
    plan.weights = wx.weights;
    const std::size_t stride = static_cast<std::size_t>(wx.stride);
    for (int i = 0; i < count;) {
        const int ex = firstEntry + i;
        const int n = wx.count[ex];
        int g = 1;
        if (i + kGroup <= count) {
            while (g < kGroup && wx.count[ex + g] == n) {
                ++g;
            }
        }
        if (g < kGroup) {
            g = 1;
        } else {
            float* dst = &plan.weights[static_cast<std::size_t>(ex) * stride];
            for (int j = 0; j < kGroup; ++j) {
                const float* src = &wx.weights[static_cast<std::size_t>(ex + j) * stride];
                for (int k = 0; k < n; ++k) {
                    dst[k * kGroup + j] = src[k];
                }
            }
        }
        plan.groups.push_back(static_cast<std::uint8_t>(g));
        i += g;
    }
    return plan;
}

// Sums for G destination entries from ex on that all have n taps, each a
// chain of multiply-adds in tap order; the chains are independent, so they
// overlap instead of each waiting on its own latency. w holds the weights
// tap by tap, G to a tap.
template <int G>
[[gnu::always_inline]] inline void horizontalGroup(const AxisWeights& wx, const float* w,
                                                   const float* column, int colLo, int ex, int n,
                                                   TColor32* out) {
    const float* p[G];
    Pixel4 acc[G];
    for (int j = 0; j < G; ++j) {
        p[j] = column + static_cast<std::size_t>(wx.first[ex + j] - colLo) * 4;
        acc[j] = Pixel4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < G; ++j) {
            acc[j] += w[k * G + j] * loadPixel(p[j] + 4 * k);
        }
    }
    for (int j = 0; j < G; ++j) {
        out[j] = Unpremultiply(acc[j]);
    }
}

// One destination row from the vertically filtered row: each pixel's four
// channels as one vector, a multiply-add per tap. Built for x86-64 levels
// 3 and 4 as well, for their wider vectors; a multiply and an add each, as
// on any other level.
//
// Pixels go by the plan's groups, with a sum each; every sum still adds its
// taps in the same order. A pixel whose taps see no painted block gets 0,
// which is also what its sum of zeros comes to, so a group is skipped only
// when none of it is painted.
[[gnu::always_inline]] inline void
horizontalPassBody(const AxisWeights& wx, const HorizontalPlan& plan, const float* column,
                   const std::uint8_t* columnUsed, int colLo, int firstEntry, TColor32* out) {
    const std::size_t stride = static_cast<std::size_t>(wx.stride);
    int i = 0;
    for (const std::uint8_t g : plan.groups) {
        const int ex = firstEntry + i;
        const int n = wx.count[ex];
        bool any = false;
        for (int j = 0; j < g && !any; ++j) {
            any = entryHasPaint(wx, columnUsed, colLo, ex + j);
        }
        const float* w = &plan.weights[static_cast<std::size_t>(ex) * stride];
        if (!any) {
            std::fill(out + i, out + i + g, TColor32{0});
        } else if (g == kGroup) {
            horizontalGroup<kGroup>(wx, w, column, colLo, ex, n, out + i);
        } else {
            horizontalGroup<1>(wx, w, column, colLo, ex, n, out + i);
        }
        i += g;
    }
}

RAVLO_TARGET_LEVEL4 void horizontalPassLevel4(const AxisWeights& wx, const HorizontalPlan& plan,
                                              const float* column, const std::uint8_t* columnUsed,
                                              int colLo, int firstEntry, TColor32* out) {
    horizontalPassBody(wx, plan, column, columnUsed, colLo, firstEntry, out);
}
RAVLO_TARGET_LEVEL3 void horizontalPassLevel3(const AxisWeights& wx, const HorizontalPlan& plan,
                                              const float* column, const std::uint8_t* columnUsed,
                                              int colLo, int firstEntry, TColor32* out) {
    horizontalPassBody(wx, plan, column, columnUsed, colLo, firstEntry, out);
}
void horizontalPassBaseline(const AxisWeights& wx, const HorizontalPlan& plan, const float* column,
                            const std::uint8_t* columnUsed, int colLo, int firstEntry,
                            TColor32* out) {
    horizontalPassBody(wx, plan, column, columnUsed, colLo, firstEntry, out);
}

void horizontalPass(const AxisWeights& wx, const HorizontalPlan& plan, const float* column,
                    const std::uint8_t* columnUsed, int colLo, int firstEntry, TColor32* out) {
    ravlo::detail::ForCpuLevel(horizontalPassLevel4, horizontalPassLevel3, horizontalPassBaseline)(
        wx, plan, column, columnUsed, colLo, firstEntry, out);
}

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
    const AxisWeights wx = ravlo::detail::BuildAxisWeights(*kernel_, {.dstStart = DstRect.Left,
                                                                      .dstLen = DstRect.Width(),
                                                                      .clipLo = clip.Left,
                                                                      .clipHi = clip.Right,
                                                                      .srcStart = SrcRect.Left,
                                                                      .srcLen = SrcRect.Width(),
                                                                      .srcLo = srcClip.Left,
                                                                      .srcHi = srcClip.Right});
    const AxisWeights wy = ravlo::detail::BuildAxisWeights(*kernel_, {.dstStart = DstRect.Top,
                                                                      .dstLen = DstRect.Height(),
                                                                      .clipLo = clip.Top,
                                                                      .clipHi = clip.Bottom,
                                                                      .srcStart = SrcRect.Top,
                                                                      .srcLen = SrcRect.Height(),
                                                                      .srcLo = srcClip.Top,
                                                                      .srcHi = srcClip.Bottom});
    const int colLo = wx.srcMin;
    const int colHi = wx.srcMax;
    if (colLo >= colHi) {
        return;
    }
    const std::size_t rowFloats = static_cast<std::size_t>(colHi - colLo) * 4;
    RowCache cache(Src, colLo, colHi, wy.stride);
    const std::size_t blocks = cache.Blocks();
    std::vector<float> column(rowFloats);
    std::vector<std::uint8_t> columnUsed(blocks);
    std::vector<TColor32> out(static_cast<std::size_t>(clip.Width()));
    const HorizontalPlan plan = planHorizontal(wx, clip.Left - wx.dstFirst, clip.Width());

    for (int y = clip.Top; y < clip.Bottom; ++y) {
        const int ey = y - wy.dstFirst;
        if (wy.count[ey] == 0) {
            continue;
        }
        // Only the blocks the previous row marked hold anything: clear those,
        // the rest is still zero.
        for (std::size_t b = 0; b < blocks; ++b) {
            if (columnUsed[b]) {
                const std::size_t from = b * kBlockFloats;
                std::fill(column.begin() + static_cast<std::ptrdiff_t>(from),
                          column.begin() +
                              static_cast<std::ptrdiff_t>(std::min(from + kBlockFloats, rowFloats)),
                          0.0f);
                columnUsed[b] = 0;
            }
        }
        const float* vw = &wy.weights[static_cast<std::size_t>(ey) * wy.stride];
        for (int k = 0; k < wy.count[ey]; ++k) {
            addScaledRuns(column.data(), cache.Get(wy.first[ey] + k), vw[k] * (1.0f / 255.0f),
                          rowFloats, columnUsed.data());
        }
        horizontalPass(wx, plan, column.data(), columnUsed.data(), colLo, clip.Left - wx.dstFirst,
                       out.data());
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
