// SPDX-License-Identifier: MIT

#include "SyntheticLibrary.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

namespace ravlo::test {
namespace {

// The first channel's handle, later ones counting up from it; not zero, which BASS uses for
// failure.
constexpr DWORD kHandle = 4242;
constexpr std::int64_t kBlockFrames = 512;
constexpr std::size_t kBins = 256;

struct Channel {
    std::int64_t consumed = 0; // the position, in frames
    bool musicFreed = false;
    bool streamFreed = false;
};

// The recording is set before the functions are bound and only read afterwards, so length and info
// are answered without the lock.
struct State {
    SyntheticRecording recording;
    std::mutex lock; // guards the channels; every entry point takes it
    std::map<DWORD, Channel> channels;
    std::int64_t consumed = 0; // by all channels
};

// The bound lambdas capture nothing, so they reach the one installed recording through this
// pointer; null while no library is installed.
std::unique_ptr<State> state;

// The channel `handle` names; a made-up one for a handle never opened, so
// a wrong handle shows as a wrong picture rather than a crash.
Channel& channel(DWORD handle) {
    // operator[] inserts the made-up channel, so it counts in ChannelsOpened and holds back
    // Released until it is freed too.
    return state->channels[handle];
}

std::int64_t frameBytes() {
    return 4 * static_cast<std::int64_t>(state->recording.chans);
}

// splitmix64: irregular but fixed values from an index.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// A cheap stream of irregular values, seeded from an index.
class Xorshift {
public:
    // The low bit is forced on because xorshift started at zero would yield zero forever.
    explicit Xorshift(std::uint64_t seed) : x_(mix(seed) | 1) {}
    std::uint64_t next() {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 7;
        x_ ^= x_ << 17;
        return x_;
    }

private:
    std::uint64_t x_;
};

// A value in [0, 1) with a full 24-bit mantissa.
float unit(Xorshift& noise) {
    // Shifting by 40 leaves the top 24 bits, which a float holds exactly; the largest, 16777215 /
    // 16777216, is still below 1.
    return static_cast<float>(noise.next() >> 40) / 16777216.0f;
}

std::int64_t framesLeft(const Channel& c) {
    return std::max<std::int64_t>(state->recording.frames - c.consumed, 0);
}

// The caller holds the lock. Seeking moves only the channel's position, so frames read twice count
// twice in the total.
void consume(Channel& c, std::int64_t frames) {
    c.consumed += frames;
    state->consumed += frames;
}

// Magnitudes as the library lays them out: bin k of channel c at k * chans + c.
DWORD spectrum(Channel& ch, float* out) {
    // A recording of 1000 frames gives reads of 512 and 488, then 0; the short one still fills all
    // 256 bins.
    const std::int64_t frames = std::min(framesLeft(ch), kBlockFrames);
    if (frames == 0) {
        return 0;
    }
    const std::int64_t block = ch.consumed / kBlockFrames;
    const std::size_t chans = state->recording.chans;
    // Seeded by block alone, so any channel reading the block gets the same noise, whatever was
    // read before.
    Xorshift noise(static_cast<std::uint64_t>(block));
    for (std::size_t k = 0; k < kBins; ++k) {
        for (std::size_t c = 0; c < chans; ++c) {
            float value = 0.0f;
            if (state->recording.content == SyntheticRecording::Content::levels) {
                // 16 times the sum of the 256 (stereo) or 128 (mono) values
                // the extraction adds is the level plus one half, exactly.
                const float level = SyntheticLibrary::BlockLevel(block, static_cast<int>(c));
                // Level 11 in stereo: 256 values of 11.5 / 4096 sum to 0.71875, and 16 times that
                // is 11.5. Dividing by a power of two keeps it exact.
                value = (level + 0.5f) / (chans == 2 ? 4096.0f : 2048.0f);
            } else {
                value = 0.03f * unit(noise);
            }
            out[k * chans + c] = value;
        }
    }
    consume(ch, frames);
    return static_cast<DWORD>(frames * frameBytes());
}

// Float samples in [-1.5, 1.5): louder than full scale at times, as
// decoded audio can be.
DWORD samples(Channel& ch, float* out, DWORD bytes) {
    // Only whole frames are given: 100 bytes in stereo hold 12 frames, 96 bytes.
    const std::int64_t frames =
        std::min<std::int64_t>(framesLeft(ch), static_cast<std::int64_t>(bytes) / frameBytes());
    const std::int64_t count = frames * static_cast<std::int64_t>(state->recording.chans);
    const std::int64_t first = ch.consumed * static_cast<std::int64_t>(state->recording.chans);
    // Bit 62 keeps these seeds apart from the spectrum's block numbers. The sequence restarts at
    // each read, so two runs get equal samples only if they read in the same steps.
    Xorshift noise(static_cast<std::uint64_t>(first) | (1ULL << 62));
    for (std::int64_t i = 0; i < count; ++i) {
        out[i] = 3.0f * unit(noise) - 1.5f;
    }
    consume(ch, frames);
    return static_cast<DWORD>(frames * frameBytes());
}

TBassFunctions syntheticFunctions() {
    TBassFunctions f;
    f.BASS_MusicLoad = [](BOOL, const void*, QWORD, DWORD, DWORD, DWORD) -> HMUSIC { return 0; };
    f.BASS_StreamCreateFile = [](BOOL, const void*, QWORD, QWORD, DWORD) -> HSTREAM {
        std::lock_guard guard(state->lock);
        // Entries are never erased, so the map's size gives a fresh handle: 4242, then 4243.
        const DWORD handle = kHandle + static_cast<DWORD>(state->channels.size());
        state->channels[handle] = {};
        return handle;
    };
    f.BASS_ChannelGetLength = [](DWORD) -> QWORD {
        return state->recording.claimedLength.value_or(
            static_cast<QWORD>(state->recording.frames * frameBytes()));
    };
    f.BASS_ChannelGetInfo = [](DWORD, BASS_CHANNELINFO* info) -> BOOL {
        *info = {};
        info->freq = 44100;
        info->chans = state->recording.chans;
        info->flags = BASS_SAMPLE_FLOAT | (state->recording.seekable ? BASS_INFO_QUICKSEEK : 0u);
        return 1;
    };
    f.BASS_ChannelIsActive = [](DWORD handle) -> DWORD {
        std::lock_guard guard(state->lock);
        return framesLeft(channel(handle)) > 0 ? 1 : 0;
    };
    f.BASS_ChannelGetData = [](DWORD handle, void* buffer, DWORD length) -> DWORD {
        std::lock_guard guard(state->lock);
        auto* out = static_cast<float*>(buffer);
        if (length & BASS_DATA_FFT512) {
            return spectrum(channel(handle), out);
        }
        // The top four bits carry flags in BASS, so only the rest is a byte count.
        return samples(channel(handle), out, length & 0x0FFFFFFFu);
    };
    f.BASS_ChannelGetPosition = [](DWORD handle) -> QWORD {
        std::lock_guard guard(state->lock);
        return static_cast<QWORD>(channel(handle).consumed * frameBytes());
    };
    f.BASS_MusicFree = [](HMUSIC handle) -> BOOL {
        std::lock_guard guard(state->lock);
        return channel(handle).musicFreed = true;
    };
    f.BASS_StreamFree = [](HSTREAM handle) -> BOOL {
        std::lock_guard guard(state->lock);
        return channel(handle).streamFreed = true;
    };
    f.BASS_GetDevice = []() -> DWORD { return 0; };
    f.BASS_ChannelPlay = [](DWORD, BOOL) -> BOOL { return 0; };
    f.BASS_ChannelStop = [](DWORD) -> BOOL { return 0; };
    f.BASS_ChannelPause = [](DWORD) -> BOOL { return 0; };
    f.BASS_ChannelSetPosition = [](DWORD handle, QWORD pos, DWORD mode) -> BOOL {
        std::lock_guard guard(state->lock);
        const auto frame = static_cast<std::int64_t>(pos) / frameBytes();
        // The end itself is accepted as a position, and reads from there return 0.
        if (!state->recording.seekable || mode != BASS_POS_BYTE ||
            frame > state->recording.frames) {
            return 0;
        }
        channel(handle).consumed = frame;
        return 1;
    };
    return f;
}

} // namespace

SyntheticLibrary::SyntheticLibrary(const SyntheticRecording& recording) : saved_(BassFunctions) {
    // The state must stand before the functions are bound, since they dereference it unchecked.
    state = std::make_unique<State>();
    state->recording = recording;
    BassFunctions = syntheticFunctions();
}

SyntheticLibrary::~SyntheticLibrary() {
    // The old binding returns first, so no new call through it can reach the state once that is
    // gone. Extraction threads must have finished by then.
    BassFunctions = saved_;
    state.reset();
}

std::int64_t SyntheticLibrary::FramesConsumed() const {
    std::lock_guard guard(state->lock);
    return state->consumed;
}

bool SyntheticLibrary::Released() const {
    std::lock_guard guard(state->lock);
    // all_of holds for an empty map, so a run that opened nothing is ruled out first.
    return !state->channels.empty() &&
           std::all_of(state->channels.begin(), state->channels.end(),
                       [](const auto& c) { return c.second.musicFreed && c.second.streamFreed; });
}

int SyntheticLibrary::ChannelsOpened() const {
    std::lock_guard guard(state->lock);
    return static_cast<int>(state->channels.size());
}

std::uint8_t SyntheticLibrary::BlockLevel(std::int64_t block, int channel) {
    const auto b = static_cast<std::uint64_t>(block);
    // Odd factors make each channel pass through all 256 levels before repeating: block 0 gives 11
    // and 5, block 1 gives 48 and 106.
    return static_cast<std::uint8_t>(channel == 0 ? (b * 37 + 11) % 256 : (b * 101 + 5) % 256);
}

} // namespace ravlo::test
