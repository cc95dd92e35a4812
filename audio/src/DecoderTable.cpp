// SPDX-License-Identifier: MIT
//
// The decoder module's entry point: the table the library calls through.

#include "Decoders.h"
#include "FfmpegStream.h"
#include "ModuleMusic.h"

#include <libopenmpt/libopenmpt.h>

namespace {

using namespace ravlo::audio;

// Only a definite success counts as a module; every other probe result, errors included, gives
// false. The callbacks keep libopenmpt silent.
bool mayBeModule(std::span<const std::uint8_t> header, std::uint64_t fileSize) {
    return openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, header.data(),
                                     header.size(), fileSize, openmpt_log_func_silent, nullptr,
                                     openmpt_error_func_ignore, nullptr, nullptr,
                                     nullptr) == OPENMPT_PROBE_FILE_HEADER_RESULT_SUCCESS;
}

} // namespace

// The loader finds this function by name, so extern "C" and kDecoderTableSymbol must stay in step
// with it. The table is built on the first call and its address stays valid, since the module is
// kept loaded.
extern "C" __attribute__((visibility("default"))) const DecoderTable* ravlo_bass_decoder_table() {
    static const DecoderTable table{
        .openStream = OpenFfmpegStream,
        .openModule = OpenModule,
        .mayBeModule = mayBeModule,
        .moduleProbeBytes = openmpt_probe_file_header_get_recommended_size(),
        .makeSpectrum = MakeSpectrum512,
    };
    return &table;
}
