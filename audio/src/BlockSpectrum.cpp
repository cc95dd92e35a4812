#include "BlockSpectrum.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

#include <fftw3.h>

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
        for (std::size_t n = 0; n < kFftSize; ++n)
            w[n] = static_cast<float>(
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) /
                                     static_cast<double>(kFftSize)));
        return w;
    }();
    return window;
}

struct FftwFree {
    void operator()(void* p) const { fftwf_free(p); }
};

class Spectrum512 final : public BlockSpectrum {
public:
    explicit Spectrum512(std::size_t channels);
    void magnitudes(const float* frames, std::size_t count, float* out) override;

private:
    struct Plan;
    std::unique_ptr<Plan> plan_;
};

// One 512-point plan, run once per channel through FFTW's new-array
// interface: a single-transform plan is about a fifth faster than one plan
// of two transforms, and each channel then goes through exactly the same
// arithmetic, so identical channels give identical magnitudes.
struct Spectrum512::Plan {
    std::size_t channels;
    // Separate allocations give every channel's arrays the alignment the
    // plan was made for, which the new-array interface requires.
    std::unique_ptr<float, FftwFree> in[2];
    std::unique_ptr<fftwf_complex, FftwFree> out[2];
    fftwf_plan plan = nullptr;

    explicit Plan(std::size_t count) : channels(count) {
        for (std::size_t c = 0; c < channels; ++c) {
            in[c].reset(fftwf_alloc_real(kFftSize));
            out[c].reset(fftwf_alloc_complex(kFftBins + 1));
            if (!in[c] || !out[c])
                throw std::bad_alloc();
        }
        std::lock_guard lock(plannerLock());
        plan = fftwf_plan_dft_r2c_1d(static_cast<int>(kFftSize), in[0].get(), out[0].get(),
                                     FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        if (!plan)
            throw std::bad_alloc();
    }
    ~Plan() {
        std::lock_guard lock(plannerLock());
        fftwf_destroy_plan(plan);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    void execute() {
        for (std::size_t c = 0; c < channels; ++c)
            fftwf_execute_dft_r2c(plan, in[c].get(), out[c].get());
    }
};

Spectrum512::Spectrum512(std::size_t channels) : plan_(std::make_unique<Plan>(channels == 1 ? 1 : 2)) {}

void Spectrum512::magnitudes(const float* frames, std::size_t count, float* out) {
    const float* window = hannWindow().data();
    const std::size_t channels = plan_->channels;
    count = std::min(count, kFftSize);
    std::size_t n = 0;
    if (channels == 1) {
        float* in = plan_->in[0].get();
#if defined(__SSE2__)
        for (; n + 4 <= count; n += 4)
            _mm_store_ps(in + n, _mm_mul_ps(_mm_loadu_ps(frames + n), _mm_loadu_ps(window + n)));
#endif
        for (; n < count; ++n)
            in[n] = frames[n] * window[n];
    } else {
        float* left = plan_->in[0].get();
        float* right = plan_->in[1].get();
#if defined(__SSE2__)
        // Deinterleave four frames at a time; each product is the same
        // single multiplication as in the scalar loop.
        for (; n + 4 <= count; n += 4) {
            const __m128 a = _mm_loadu_ps(frames + 2 * n);
            const __m128 b = _mm_loadu_ps(frames + 2 * n + 4);
            const __m128 w = _mm_loadu_ps(window + n);
            _mm_store_ps(left + n, _mm_mul_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), w));
            _mm_store_ps(right + n, _mm_mul_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)), w));
        }
#endif
        for (; n < count; ++n) {
            left[n] = frames[2 * n] * window[n];
            right[n] = frames[2 * n + 1] * window[n];
        }
    }
    for (std::size_t c = 0; c < channels; ++c)
        std::fill(plan_->in[c].get() + count, plan_->in[c].get() + kFftSize, 0.0f);
    plan_->execute();
    const float scale = 1.0f / std::sqrt(static_cast<float>(kFftSize));
    const float* left = reinterpret_cast<const float*>(plan_->out[0].get());
    const float* right = reinterpret_cast<const float*>(plan_->out[channels - 1].get());
#if defined(__SSE2__)
    static_assert(kFftBins % 4 == 0);
    const __m128 scales = _mm_set1_ps(scale);
    // |X_k| * scale for bins k .. k + 3 of one channel: the same square,
    // add, root and multiply per bin as the scalar form, without contraction.
    auto four = [&](const float* b) {
        const __m128 lo = _mm_loadu_ps(b);     // re0 im0 re1 im1
        const __m128 hi = _mm_loadu_ps(b + 4); // re2 im2 re3 im3
        const __m128 re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
        return _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))), scales);
    };
    if (channels == 1) {
        for (std::size_t k = 0; k < kFftBins; k += 4)
            _mm_storeu_ps(out + k, four(left + 2 * k));
    } else {
        for (std::size_t k = 0; k < kFftBins; k += 4) {
            const __m128 l = four(left + 2 * k);
            const __m128 r = four(right + 2 * k);
            _mm_storeu_ps(out + 2 * k, _mm_unpacklo_ps(l, r));
            _mm_storeu_ps(out + 2 * k + 4, _mm_unpackhi_ps(l, r));
        }
    }
#else
    for (std::size_t c = 0; c < channels; ++c) {
        const float* b = c == 0 ? left : right;
        for (std::size_t k = 0; k < kFftBins; ++k) {
            const float re = b[2 * k];
            const float im = b[2 * k + 1];
            const float power = re * re;
            out[k * channels + c] = std::sqrt(power + im * im) * scale;
        }
    }
#endif
}

} // namespace

std::unique_ptr<BlockSpectrum> MakeSpectrum512(std::size_t channels) {
    return std::make_unique<Spectrum512>(channels);
}

} // namespace ravlo::audio
