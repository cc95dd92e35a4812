// SPDX-License-Identifier: MIT

#include "BlockSpectrum.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fftw3.h>
#include <mutex>
#include <numbers>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace ravlo::audio {

namespace {

// FFTW's planner keeps global state; only plan execution is thread-safe.
std::mutex& plannerLock() {
    static std::mutex lock;
    return lock;
}

const std::array<float, kFftSize>& hannWindow() {
    static const std::array<float, kFftSize> window = [] {
        std::array<float, kFftSize> w{};
        for (std::size_t n = 0; n < kFftSize; ++n) {
            w[n] = static_cast<float>(
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) /
                                     static_cast<double>(kFftSize)));
        }
        return w;
    }();
    return window;
}

const std::array<float, 2 * kFftSize>& pairedHannWindow() {
    static const std::array<float, 2 * kFftSize> window = [] {
        std::array<float, 2 * kFftSize> w{};
        for (std::size_t n = 0; n < kFftSize; ++n) {
            w[2 * n] = w[2 * n + 1] = hannWindow()[n];
        }
        return w;
    }();
    return window;
}

struct FftwFree {
    void operator()(void* p) const { fftwf_free(p); }
};

bool channelsEqual(const float* frames, std::size_t count) {
    // Bitwise, so the two transforms would see exactly the same input.
    const auto* words = reinterpret_cast<const std::uint32_t*>(frames);
    for (std::size_t n = 0; n < count; ++n) {
        if (words[2 * n] != words[2 * n + 1]) {
            return false;
        }
    }
    return true;
}

// Two plans: a 512-point real transform, and a 512-point complex one that
// carries two real channels at once (left as the real part, right as the
// imaginary part) at about three quarters of the cost of two real ones.
// The complex plan rounds differently from the real one, so a block whose
// channels are equal goes through the real plan once: equal channels must
// give equal magnitudes, and mono-like stereo keeps the real plan's values.
class Spectrum512 final : public BlockSpectrum {
public:
    explicit Spectrum512(std::size_t channels);
    ~Spectrum512() override;
    void magnitudes(const float* frames, std::size_t count, float* out) override;

private:
    void realMagnitudes(const float* frames, std::size_t stride, std::size_t count, float* out);
    void pairedMagnitudes(const float* frames, std::size_t count, float* out);

    std::size_t channels_;
    std::unique_ptr<float, FftwFree> realIn_;
    std::unique_ptr<fftwf_complex, FftwFree> realOut_;
    fftwf_plan realPlan_ = nullptr;
    // One spare bin past the end: bin 512 repeats bin 0, so bin k's mirror
    // is always at 512 - k.
    std::unique_ptr<fftwf_complex, FftwFree> pairIn_;
    std::unique_ptr<fftwf_complex, FftwFree> pairOut_;
    fftwf_plan pairPlan_ = nullptr;
};

Spectrum512::Spectrum512(std::size_t channels) : channels_(channels == 1 ? 1 : 2) {
    realIn_.reset(fftwf_alloc_real(kFftSize));
    realOut_.reset(fftwf_alloc_complex(kFftBins + 1));
    if (!realIn_ || !realOut_) {
        throw std::bad_alloc();
    }
    if (channels_ == 2) {
        pairIn_.reset(fftwf_alloc_complex(kFftSize));
        pairOut_.reset(fftwf_alloc_complex(kFftSize + 1));
        if (!pairIn_ || !pairOut_) {
            throw std::bad_alloc();
        }
    }
    std::lock_guard lock(plannerLock());
    realPlan_ = fftwf_plan_dft_r2c_1d(static_cast<int>(kFftSize), realIn_.get(), realOut_.get(),
                                      FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    if (channels_ == 2) {
        pairPlan_ = fftwf_plan_dft_1d(static_cast<int>(kFftSize), pairIn_.get(), pairOut_.get(),
                                      FFTW_FORWARD, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }
    if (!realPlan_ || (channels_ == 2 && !pairPlan_)) {
        if (realPlan_) {
            fftwf_destroy_plan(realPlan_);
        }
        throw std::bad_alloc();
    }
}

Spectrum512::~Spectrum512() {
    std::lock_guard lock(plannerLock());
    fftwf_destroy_plan(realPlan_);
    if (pairPlan_) {
        fftwf_destroy_plan(pairPlan_);
    }
}

void Spectrum512::magnitudes(const float* frames, std::size_t count, float* out) {
    count = std::min(count, kFftSize);
    if (channels_ == 1) {
        realMagnitudes(frames, 1, count, out);
    } else if (channelsEqual(frames, count)) {
        realMagnitudes(frames, 2, count, out);
        for (std::size_t k = kFftBins; k-- > 0;) {
            out[2 * k] = out[2 * k + 1] = out[k];
        }
    } else {
        pairedMagnitudes(frames, count, out);
    }
}

// Writes the magnitudes of channel 0 of `frames` (every `stride`-th float)
// to out[0 .. 255].
void Spectrum512::realMagnitudes(const float* frames, std::size_t stride, std::size_t count,
                                 float* out) {
    const float* window = hannWindow().data();
    float* in = realIn_.get();
    std::size_t n = 0;
#if defined(__SSE2__)
    if (stride == 1) {
        for (; n + 4 <= count; n += 4) {
            _mm_store_ps(in + n, _mm_mul_ps(_mm_loadu_ps(frames + n), _mm_loadu_ps(window + n)));
        }
    } else {
        for (; n + 4 <= count; n += 4) {
            const __m128 a = _mm_loadu_ps(frames + 2 * n);
            const __m128 b = _mm_loadu_ps(frames + 2 * n + 4);
            _mm_store_ps(in + n, _mm_mul_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)),
                                            _mm_loadu_ps(window + n)));
        }
    }
#endif
    for (; n < count; ++n) {
        in[n] = frames[stride * n] * window[n];
    }
    std::fill(in + count, in + kFftSize, 0.0f);
    fftwf_execute_dft_r2c(realPlan_, in, realOut_.get());
    const float scale = 1.0f / std::sqrt(static_cast<float>(kFftSize));
    const float* bins = reinterpret_cast<const float*>(realOut_.get());
#if defined(__SSE2__)
    static_assert(kFftBins % 4 == 0);
    const __m128 scales = _mm_set1_ps(scale);
    // |X_k| * scale for bins k .. k + 3: the same square, add, root and
    // multiply per bin as the scalar form, without contraction.
    for (std::size_t k = 0; k < kFftBins; k += 4) {
        const __m128 lo = _mm_loadu_ps(bins + 2 * k);     // re0 im0 re1 im1
        const __m128 hi = _mm_loadu_ps(bins + 2 * k + 4); // re2 im2 re3 im3
        const __m128 re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(
            out + k,
            _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))), scales));
    }
#else
    for (std::size_t k = 0; k < kFftBins; ++k) {
        const float re = bins[2 * k];
        const float im = bins[2 * k + 1];
        const float power = re * re;
        out[k] = std::sqrt(power + im * im) * scale;
    }
#endif
}

// With Z = FFT(left + i right), the channels' spectra are
// L_k = (Z_k + conj Z_(512-k)) / 2 and R_k = (Z_k - conj Z_(512-k)) / 2i.
void Spectrum512::pairedMagnitudes(const float* frames, std::size_t count, float* out) {
    const float* window = pairedHannWindow().data();
    float* in = reinterpret_cast<float*>(pairIn_.get());
    const std::size_t floats = 2 * count;
    std::size_t i = 0;
#if defined(__SSE2__)
    // The interleaved frames already are the complex input: windowing is
    // one multiplication per float, with no shuffling.
    for (; i + 4 <= floats; i += 4) {
        _mm_store_ps(in + i, _mm_mul_ps(_mm_loadu_ps(frames + i), _mm_loadu_ps(window + i)));
    }
#endif
    for (; i < floats; ++i) {
        in[i] = frames[i] * window[i];
    }
    std::fill(in + floats, in + 2 * kFftSize, 0.0f);
    fftwf_execute_dft(pairPlan_, pairIn_.get(), pairOut_.get());
    float* z = reinterpret_cast<float*>(pairOut_.get());
    z[2 * kFftSize] = z[0];
    z[2 * kFftSize + 1] = z[1];
    const float scale = 0.5f / std::sqrt(static_cast<float>(kFftSize));
#if defined(__SSE2__)
    const __m128 scales = _mm_set1_ps(scale);
    for (std::size_t k = 0; k < kFftBins; k += 4) {
        // Bins k .. k + 3 and their mirrors 512 - k .. 509 - k, the latter
        // loaded from 509 - k upwards and reversed.
        const __m128 a0 = _mm_loadu_ps(z + 2 * k);
        const __m128 a1 = _mm_loadu_ps(z + 2 * k + 4);
        const __m128 b0 = _mm_loadu_ps(z + 2 * (kFftSize - k - 3));
        const __m128 b1 = _mm_loadu_ps(z + 2 * (kFftSize - k - 3) + 4);
        const __m128 aRe = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 aIm = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 bRe = _mm_shuffle_ps(b1, b0, _MM_SHUFFLE(0, 2, 0, 2));
        const __m128 bIm = _mm_shuffle_ps(b1, b0, _MM_SHUFFLE(1, 3, 1, 3));
        const __m128 lRe = _mm_add_ps(aRe, bRe);
        const __m128 lIm = _mm_sub_ps(aIm, bIm);
        const __m128 rRe = _mm_add_ps(aIm, bIm);
        const __m128 rIm = _mm_sub_ps(aRe, bRe);
        const __m128 l =
            _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(lRe, lRe), _mm_mul_ps(lIm, lIm))), scales);
        const __m128 r =
            _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(rRe, rRe), _mm_mul_ps(rIm, rIm))), scales);
        _mm_storeu_ps(out + 2 * k, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(out + 2 * k + 4, _mm_unpackhi_ps(l, r));
    }
#else
    for (std::size_t k = 0; k < kFftBins; ++k) {
        const float* a = z + 2 * k;
        const float* b = z + 2 * (kFftSize - k);
        const float lRe = a[0] + b[0];
        const float lIm = a[1] - b[1];
        const float rRe = a[1] + b[1];
        const float rIm = a[0] - b[0];
        const float lPower = lRe * lRe;
        const float rPower = rRe * rRe;
        out[2 * k] = std::sqrt(lPower + lIm * lIm) * scale;
        out[2 * k + 1] = std::sqrt(rPower + rIm * rIm) * scale;
    }
#endif
}

} // namespace

std::unique_ptr<BlockSpectrum> MakeSpectrum512(std::size_t channels) {
    return std::make_unique<Spectrum512>(channels);
}

} // namespace ravlo::audio
