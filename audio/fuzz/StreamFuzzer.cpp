// SPDX-License-Identifier: MIT
//
// Fuzz target: arbitrary bytes as an audio file, opened the way the library
// opens one (a module if libopenmpt takes it, else an FFmpeg stream with its
// length scan) from memory, no file involved, and decoded as an extraction
// reads it. Damage may make the counted length differ from what decodes,
// so only memory faults, shapes out of range and the time an input takes
// (the run's -timeout) are findings.

#include "ByteSource.h"
#include "FfmpegStream.h"
#include "ModuleMusic.h"

#include <cstdint>
#include <cstdlib>
#include <libopenmpt/libopenmpt.h>
#include <span>
#include <vector>

namespace {

// Enough to reach the end of any input the fuzzer makes at its lengths,
// except one that stores hours of audio in a few bytes: that one stops here.
constexpr std::size_t kMostFrames = std::size_t{1} << 22;
constexpr std::size_t kRequestFrames = 4096;

bool mayBeModule(std::span<const std::uint8_t> bytes) {
    return openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, bytes.data(),
                                     bytes.size(), bytes.size(), openmpt_log_func_silent, nullptr,
                                     openmpt_error_func_ignore, nullptr, nullptr,
                                     nullptr) == OPENMPT_PROBE_FILE_HEADER_RESULT_SUCCESS;
}

std::size_t decode(ravlo::audio::FrameSource& source) {
    const std::size_t channels = source.channels();
    if (channels < 1 || channels > 2 || source.sampleRate() == 0) {
        std::abort();
    }
    std::vector<float> buffer(kRequestFrames * channels);
    std::size_t frames = 0;
    while (frames < kMostFrames) {
        const std::size_t got = source.read(buffer.data(), kRequestFrames);
        if (got > kRequestFrames) {
            std::abort();
        }
        if (got == 0) {
            break;
        }
        frames += got;
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (size > 0 && mayBeModule(bytes)) {
        if (auto module = ravlo::audio::OpenModule(bytes, 44100)) {
            decode(*module);
        }
        return 0;
    }
    const auto source = ravlo::audio::MemoryBytes(bytes);
    auto stream = ravlo::audio::OpenFfmpegStream(*source, true);
    if (!stream) {
        return 0;
    }
    if (stream->lengthFrames() < -1) {
        std::abort();
    }
    decode(*stream);
    return 0;
}
