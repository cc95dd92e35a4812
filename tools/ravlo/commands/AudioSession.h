// SPDX-License-Identifier: MIT

#pragma once

// The audio library's start and end around a command, the one way the
// commands start it: the version check, the start on a device, the binding
// of the renderer's functions to the loaded library, and the stop and free
// when the session ends. The renderer needs the binding to extract samples;
// without it, it still draws the samples that the caches hold.

namespace ravlo::cli {

class AudioSession {
public:
    // The device the library starts on: the system's default output, as the
    // demo starts it, or no sound at all, which is enough for decoding.
    enum class Device { defaultOutput = -1, noSound = 0 };

    explicit AudioSession(Device device);
    ~AudioSession();
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

    // Why the renderer cannot extract samples in this session, or nullptr.
    const char* problem() const;

private:
    bool versionOk_ = false;
    bool started_ = false;
};

} // namespace ravlo::cli
