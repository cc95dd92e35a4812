// SPDX-License-Identifier: MIT

#include "Library.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace ravlo::audio {

namespace {

// Holds the state behind the exported device calls and hands out channel handles. Device and
// channel table each sit in a function-local static with its own mutex, while the error code is
// per thread and needs none. The exported calls here that can fail record their outcome through
// SetError, so a failure is visible only on the thread that made the call. The table functions set
// no error code, which leaves that to their callers.
thread_local int lastError = BASS_OK;

constexpr DWORD kNoDevice = static_cast<DWORD>(-1);
constexpr std::uint32_t kDefaultRate = 44100;

// Only the no-sound device exists: this library decodes and never plays.
struct DeviceState {
    std::mutex lock;
    DWORD device = kNoDevice;
    // In effect until BASS_Init succeeds and again after BASS_Free.
    std::uint32_t rate = kDefaultRate;
};

DeviceState& deviceState() {
    static DeviceState state;
    return state;
}

struct ChannelTable {
    std::mutex lock;
    std::unordered_map<DWORD, std::shared_ptr<Channel>> channels;
    DWORD next = 1;
};

ChannelTable& channelTable() {
    static ChannelTable table;
    return table;
}

} // namespace

void SetError(int code) {
    lastError = code;
}
int LastError() {
    return lastError;
}

std::uint32_t DeviceRate() {
    auto& state = deviceState();
    std::lock_guard guard(state.lock);
    return state.rate;
}

DWORD AddChannel(std::shared_ptr<Channel> channel) {
    auto& table = channelTable();
    std::lock_guard guard(table.lock);
    DWORD handle = table.next;
    // Zero can come up only once the counter wraps; handles still in the table are stepped over,
    // so a live channel is never replaced.
    while (handle == 0 || table.channels.contains(handle)) {
        ++handle;
    }
    // After handle 0xFFFFFFFF this becomes 0, which the loop skips on the next call.
    table.next = handle + 1;
    table.channels.emplace(handle, std::move(channel));
    return handle;
}

std::shared_ptr<Channel> FindChannel(DWORD handle) {
    auto& table = channelTable();
    std::lock_guard guard(table.lock);
    auto it = table.channels.find(handle);
    // The caller gets shared ownership, so the channel outlives a concurrent RemoveChannel for as
    // long as the caller holds it.
    return it == table.channels.end() ? nullptr : it->second;
}

bool RemoveChannel(DWORD handle, ChannelKind kind) {
    std::shared_ptr<Channel> removed; // destroyed after the lock is released
    auto& table = channelTable();
    {
        std::lock_guard guard(table.lock);
        auto it = table.channels.find(handle);
        if (it == table.channels.end() || it->second->kind() != kind) {
            return false;
        }
        removed = std::move(it->second);
        table.channels.erase(it);
    }
    return true;
}

} // namespace ravlo::audio

using namespace ravlo::audio;

// LIBBASS_REPORT_VERSION (hexadecimal, e.g. "02040000") makes the library
// claim another version, so a program's refusal of a wrong library can be
// seen without building one. Read at every call: tests set it in-process.
BASS_EXPORT DWORD BASS_GetVersion(void) {
    if (const char* text = std::getenv("LIBBASS_REPORT_VERSION"); text != nullptr && *text != 0) {
        char* end = nullptr;
        errno = 0;
        const unsigned long value = std::strtoul(text, &end, 16);
        // The whole text must be a number: "02040000" gives 0x02040000, while "2.4" stops at the
        // dot and is ignored. The upper bound matters where unsigned long is wider than a DWORD.
        if (errno == 0 && *end == 0 && value <= 0xFFFFFFFFul) {
            return static_cast<DWORD>(value);
        }
    }
    return (BASS_VERSION_WORD << 16) | 0x0000u;
}

BASS_EXPORT BOOL BASS_Init(int device, DWORD freq, DWORD, void*, const void*) {
    // Both -1 and 0 are accepted and open device 0.
    if (device < -1 || device > 0) {
        SetError(BASS_ERROR_DEVICE);
        return 0;
    }
    if (freq < 8000 || freq > 192000) {
        SetError(BASS_ERROR_ILLPARAM);
        return 0;
    }
    auto& state = deviceState();
    std::lock_guard guard(state.lock);
    // A second call leaves the first rate in place: after 48000, asking for 22050 fails and
    // DeviceRate() stays 48000.
    if (state.device != kNoDevice) {
        SetError(BASS_ERROR_ALREADY);
        return 0;
    }
    state.device = 0;
    state.rate = freq;
    SetError(BASS_OK);
    return 1;
}

BASS_EXPORT BOOL BASS_Stop(void) {
    auto& state = deviceState();
    std::lock_guard guard(state.lock);
    SetError(state.device == kNoDevice ? BASS_ERROR_HANDLE : BASS_OK);
    return state.device != kNoDevice;
}

// Open channels stay valid: they belong to whoever created them.
BASS_EXPORT BOOL BASS_Free(void) {
    auto& state = deviceState();
    std::lock_guard guard(state.lock);
    // Taken before the reset, since the error code and the result both depend on the earlier
    // state.
    const bool wasOpen = state.device != kNoDevice;
    state.device = kNoDevice;
    state.rate = kDefaultRate;
    SetError(wasOpen ? BASS_OK : BASS_ERROR_HANDLE);
    return wasOpen;
}

BASS_EXPORT DWORD BASS_GetDevice(void) {
    auto& state = deviceState();
    std::lock_guard guard(state.lock);
    // Without an open device this is 0xFFFFFFFF, and the error code is left untouched.
    return state.device;
}

BASS_EXPORT int BASS_ErrorGetCode(void) {
    // Reading the code does not reset it.
    return LastError();
}
