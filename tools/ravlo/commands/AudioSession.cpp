// SPDX-License-Identifier: MIT

#include "commands/AudioSession.h"

#include "audio/bass.h"
#include "renderer/BASSSampler.h"

namespace ravlo::cli {

namespace {

constexpr DWORD kOutputRate = 44100;

} // namespace

AudioSession::AudioSession(Device device)
    : versionOk_((BASS_GetVersion() >> 16) == BASS_VERSION_WORD),
      started_(BASS_Init(static_cast<int>(device), kOutputRate, 0, nullptr, nullptr) != 0) {
    // The binding asks the library for its current device, so it follows
    // the start; a library that did not start leaves BassLoaded false.
    BindBassFunctions();
}

AudioSession::~AudioSession() {
    if (started_) {
        BASS_Stop();
        BASS_Free();
    }
}

const char* AudioSession::problem() const {
    if (!versionOk_)
        return "the audio library is not version 2.3";
    if (!started_)
        return "the audio device could not be initialised";
    if (!BassLoaded)
        return "the audio library functions could not be bound";
    return nullptr;
}

} // namespace ravlo::cli
