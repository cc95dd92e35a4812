/*
 * Turns a block of interleaved float frames into windowed FFT magnitudes per channel. The
 * constructor plans one batched real transform over buffers it owns; each magnitudes() call then
 * de-interleaves and windows into the input buffer, pads, executes, scales and interleaves the
 * bins again. Those buffers are reused by every call, so one object serves one call at a time. The
 * planner lock is shared by all objects and held only while plans are made or destroyed.
 */
#include "audio/Spectrum.h"

#include <algorithm>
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

// Built once, on first use. Dividing by 512 rather than 511 makes the window periodic: w[0] is 0
// and the peak of 1 falls at n = 256.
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
    std::size_t channels;
    std::unique_ptr<float, FftwFree> in;          // channel c at [c * 512, c * 512 + 512)
    std::unique_ptr<fftwf_complex, FftwFree> out; // channel c at [c * 257, ...)
    fftwf_plan plan = nullptr;

    explicit Plan(std::size_t count)
        : channels(count), in(fftwf_alloc_real(kFftSize * count)),
          out(fftwf_alloc_complex((kFftBins + 1) * count)) {
        if (!in || !out)
            throw std::bad_alloc();
        int size = static_cast<int>(kFftSize);
        std::lock_guard lock(plannerLock());
        // One batch of `count` transforms: samples are adjacent, inputs start 512 floats apart and
        // outputs 257 bins apart. FFTW_DESTROY_INPUT lets execution overwrite the input, so it
        // must be refilled before every run.
        plan = fftwf_plan_many_dft_r2c(1, &size, static_cast<int>(count), in.get(), nullptr, 1,
                                       static_cast<int>(kFftSize), out.get(), nullptr, 1,
                                       static_cast<int>(kFftBins + 1), FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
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

Spectrum512::Spectrum512(std::size_t channels) : plan_(std::make_unique<Plan>(channels == 1 ? 1 : 2)) {}
Spectrum512::~Spectrum512() = default;

void Spectrum512::magnitudes(const float* frames, std::size_t count, float* out) {
    const auto& window = hannWindow();
    const std::size_t channels = plan_->channels;
    float* in = plan_->in.get();
    count = std::min(count, kFftSize);
    if (channels == 1) {
        for (std::size_t n = 0; n < count; ++n)
            in[n] = frames[n] * window[n];
    } else {
        float* left = in;
        float* right = in + kFftSize;
        for (std::size_t n = 0; n < count; ++n) {
            left[n] = frames[2 * n] * window[n];
            right[n] = frames[2 * n + 1] * window[n];
        }
    }
    // Clears what an earlier block or transform left behind the new samples. With count = 300 in
    // stereo, that is floats 300..511 and 812..1023.
    for (std::size_t c = 0; c < channels; ++c)
        std::fill(in + c * kFftSize + count, in + (c + 1) * kFftSize, 0.0f);
    fftwf_execute(plan_->plan);
    const float scale = 1.0f / std::sqrt(static_cast<float>(kFftSize));
    for (std::size_t c = 0; c < channels; ++c) {
        const fftwf_complex* bins = plan_->out.get() + c * (kFftBins + 1);
        // Contiguous first so the square roots vectorise, then interleaved.
        float magnitude[kFftBins];
        // Stops at bin 255: the transform also yields bin 256, which is not reported.
        for (std::size_t k = 0; k < kFftBins; ++k)
            magnitude[k] = std::sqrt(bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1]) * scale;
        for (std::size_t k = 0; k < kFftBins; ++k)
            out[k * channels + c] = magnitude[k];
    }
}

} // namespace ravlo::audio
