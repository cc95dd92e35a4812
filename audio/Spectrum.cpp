#include "audio/Spectrum.h"

#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

#include <fftw3.h>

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

} // namespace

struct Spectrum512::Plan {
    std::unique_ptr<float, FftwFree> in;
    std::unique_ptr<fftwf_complex, FftwFree> out;
    fftwf_plan plan = nullptr;

    Plan()
        : in(fftwf_alloc_real(kFftSize)), out(fftwf_alloc_complex(kFftBins + 1)) {
        if (!in || !out)
            throw std::bad_alloc();
        std::lock_guard lock(plannerLock());
        plan = fftwf_plan_dft_r2c_1d(static_cast<int>(kFftSize), in.get(), out.get(),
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
};

Spectrum512::Spectrum512() : plan_(std::make_unique<Plan>()) {}
Spectrum512::~Spectrum512() = default;

void Spectrum512::magnitudes(const float* frames, std::size_t count, std::size_t channels,
                             std::size_t channel, float* out, std::size_t stride) {
    const auto& window = hannWindow();
    float* in = plan_->in.get();
    std::size_t n = 0;
    for (; n < count && n < kFftSize; ++n)
        in[n] = frames[n * channels + channel] * window[n];
    for (; n < kFftSize; ++n)
        in[n] = 0.0f;
    fftwf_execute(plan_->plan);
    const fftwf_complex* bins = plan_->out.get();
    const float scale = 1.0f / std::sqrt(static_cast<float>(kFftSize));
    for (std::size_t k = 0; k < kFftBins; ++k)
        out[k * stride] = std::hypot(bins[k][0], bins[k][1]) * scale;
}

} // namespace ravlo::audio
