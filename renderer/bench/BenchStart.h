// SPDX-License-Identifier: MIT

#pragma once

// The start the renderer's benchmarks share: the audio file named by
// --audio=FILE, and the audio library started and bound.

#include "audio/bass.h"
#include "renderer/BASSSampler.h"

#include <cstring>
#include <iostream>
#include <string>

namespace ravlo::bench {

// Sets `file` from --audio=FILE and starts and binds the audio library.
// Returns 0, or the exit code after saying what is missing.
inline int StartAudioBench(const char* program, int argc, char** argv, std::string& file) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--audio=", 8) == 0) {
            file = argv[i] + 8;
        }
    }
    if (file.empty()) {
        std::cerr << "usage: " << program << " --audio=FILE [benchmark options]\n";
        return 2;
    }
    BASS_Init(0, 44100, 0, nullptr, nullptr);
    BindBassFunctions();
    if (!BassLoaded) {
        std::cerr << program << ": the audio library is not bound\n";
        return 1;
    }
    return 0;
}

} // namespace ravlo::bench
