// SPDX-License-Identifier: MIT

#pragma once

// The renderer's bound audio functions replaced by a decoding channel made
// up on the spot, of any length: no file is read and no transform runs, so
// a recording of many hours costs only the extraction's own loop. Each
// 512-frame block's magnitudes, and each frame's samples, are a function
// of its index, so the expected levels are known without decoding.

#include "audio/bass.h"
#include "renderer/BASSSampler.h"

#include <cstdint>
#include <optional>

namespace ravlo::test {

struct SyntheticRecording {
    enum class Content : std::uint8_t {
        levels, // every magnitude of a block alike: full blocks give BlockLevel exactly
        noise,  // magnitudes and samples of irregular values, for the sums' rounding
    };
    std::int64_t frames = 0;
    DWORD chans = 2; // 1 or 2, as the library mixes down
    Content content = Content::levels;
    // What BASS_ChannelGetLength answers; unset: the true length.
    std::optional<QWORD> claimedLength;
    // Positions can be set (BASS_INFO_QUICKSEEK), and several channels may
    // be open and read at once, from several threads.
    bool seekable = false;
};

// Installs itself as BassFunctions for its lifetime and restores the old
// binding afterwards. One at a time; its channels are used from several
// threads only when the recording is seekable.
class SyntheticLibrary {
public:
    explicit SyntheticLibrary(const SyntheticRecording& recording);
    ~SyntheticLibrary();
    SyntheticLibrary(const SyntheticLibrary&) = delete;
    SyntheticLibrary& operator=(const SyntheticLibrary&) = delete;

    // By all channels together.
    std::int64_t FramesConsumed() const;
    // Returns true once both free calls released every channel opened.
    bool Released() const;
    int ChannelsOpened() const;

    // The level of a full block of Content::levels, by channel (0 left, 1 right).
    static std::uint8_t BlockLevel(std::int64_t block, int channel);

private:
    TBassFunctions saved_;
};

} // namespace ravlo::test
