// SPDX-License-Identifier: MIT

#pragma once

// Helpers that drive a libbass channel directly.

#include "audio/bass.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ravlo::test {

// Owns a channel handle and frees it with both free calls.
class OpenChannel {
public:
    explicit OpenChannel(DWORD handle) : handle_(handle) {}
    ~OpenChannel() {
        BASS_MusicFree(handle_);
        BASS_StreamFree(handle_);
    }
    OpenChannel(const OpenChannel&) = delete;
    OpenChannel& operator=(const OpenChannel&) = delete;
    DWORD get() const { return handle_; }

private:
    DWORD handle_;
};

inline constexpr DWORD kStreamFlags = BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT;
inline constexpr DWORD kMusicFlags = kStreamFlags | BASS_MUSIC_STOPBACK;

// The renderer's way of opening: module first, then stream.
inline DWORD OpenForDecoding(const std::string& path) {
    DWORD h = BASS_MusicLoad(0, path.c_str(), 0, 0, kMusicFlags, 0);
    return h ? h : BASS_StreamCreateFile(0, path.c_str(), 0, 0, kStreamFlags);
}

// Every float sample of the channel, read in requests of `requestBytes`.
inline std::vector<float> ReadAllFloats(DWORD handle, DWORD requestBytes = 4096) {
    std::vector<float> all;
    std::vector<float> buffer(requestBytes / 4);
    for (;;) {
        const DWORD got =
            BASS_ChannelGetData(handle, buffer.data(), BASS_DATA_FLOAT | requestBytes);
        if (got == 0 || got == static_cast<DWORD>(-1)) {
            break;
        }
        all.insert(all.end(), buffer.begin(), buffer.begin() + got / 4);
    }
    return all;
}

} // namespace ravlo::test
