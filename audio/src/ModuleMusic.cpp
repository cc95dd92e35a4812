// SPDX-License-Identifier: MIT

#include "ModuleMusic.h"

#include <algorithm>
#include <cmath>
#include <libopenmpt/libopenmpt.h>
#include <vector>

namespace ravlo::audio {

namespace {

struct ModuleDestroyer {
    void operator()(openmpt_module* m) const { openmpt_module_destroy(m); }
};
using ModulePtr = std::unique_ptr<openmpt_module, ModuleDestroyer>;

// Null unless libopenmpt loads `data`; the song plays once.
ModulePtr createModule(std::span<const std::uint8_t> data) {
    const openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {nullptr, nullptr}};
    ModulePtr module(openmpt_module_create_from_memory2(
        data.data(), data.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
        nullptr, nullptr, nullptr, ctls));
    if (module) {
        openmpt_module_set_repeat_count(module.get(), 0);
    }
    return module;
}

// Renders the song once. libopenmpt's end-of-song detection stops where the
// order list jumps back to rows already played, which is where the song
// would start over. Its length comes from the song's timing; the rendering
// is padded with silence or cut to that frame count, so the announced length
// is exactly what is rendered.
//
// A position is reached by rendering again from the start: libopenmpt's own
// seeking restarts its mixer and resampler state, so what follows would not
// be what a render from the start gives. The file's bytes are kept for it
// (modules are small).
class ModuleMusic final : public FrameSource {
public:
    ModuleMusic(ModulePtr module, std::vector<std::uint8_t> data, std::uint32_t rate)
        : module_(std::move(module)), data_(std::move(data)), rate_(rate) {
        const double seconds = openmpt_module_get_duration_seconds(module_.get());
        length_ = std::isfinite(seconds) && seconds > 0.0
                      ? static_cast<std::int64_t>(std::llround(seconds * rate_))
                      : 0;
    }

    std::size_t channels() const override { return 2; }
    std::uint32_t sampleRate() const override { return rate_; }
    std::int64_t lengthFrames() const override { return length_; }

    std::size_t read(float* out, std::size_t frames) override {
        const auto left = static_cast<std::size_t>(length_ - position_);
        frames = std::min(frames, left);
        std::size_t done = 0;
        while (done < frames && !rendererEnded_) {
            const std::size_t got = openmpt_module_read_interleaved_float_stereo(
                module_.get(), static_cast<std::int32_t>(rate_), frames - done, out + 2 * done);
            if (got == 0) {
                rendererEnded_ = true;
            }
            done += got;
        }
        std::fill(out + 2 * done, out + 2 * frames, 0.0f);
        position_ += static_cast<std::int64_t>(frames);
        return frames;
    }

    bool seek(std::int64_t frame) override {
        ModulePtr fresh = createModule(data_);
        if (!fresh || frame < 0 || frame > length_) {
            return false;
        }
        module_ = std::move(fresh);
        position_ = 0;
        rendererEnded_ = false;
        float scratch[2 * 1024];
        while (position_ < std::min(frame, length_)) {
            read(scratch, static_cast<std::size_t>(
                              std::min<std::int64_t>(frame - position_, std::size(scratch) / 2)));
        }
        return true;
    }

private:
    ModulePtr module_;
    std::vector<std::uint8_t> data_;
    std::uint32_t rate_;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
    bool rendererEnded_ = false;
};

} // namespace

std::unique_ptr<FrameSource> OpenModule(std::span<const std::uint8_t> data,
                                        std::uint32_t sampleRate) {
    if (data.empty() || data.size() > kMaxModuleBytes || sampleRate < 8000 || sampleRate > 192000) {
        return nullptr;
    }
    const int probe = openmpt_probe_file_header(
        OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, data.data(), data.size(), data.size(),
        openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr, nullptr, nullptr);
    if (probe != OPENMPT_PROBE_FILE_HEADER_RESULT_SUCCESS) {
        return nullptr;
    }
    ModulePtr module = createModule(data);
    if (!module) {
        return nullptr;
    }
    return std::make_unique<ModuleMusic>(
        std::move(module), std::vector<std::uint8_t>(data.begin(), data.end()), sampleRate);
}

} // namespace ravlo::audio
