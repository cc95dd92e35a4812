// SPDX-License-Identifier: MIT

#pragma once

// Library-wide state: the device, the per-thread error code and the table
// of open channels.

#include "Channel.h"
#include "audio/bass.h"

#include <memory>

#define BASS_EXPORT extern "C" __attribute__((visibility("default")))

namespace ravlo::audio {

// Sets the calling thread's BASS_ErrorGetCode value.
void SetError(int code);
int LastError();

// Output rate for modules loaded with frequency 0: the device's rate.
std::uint32_t DeviceRate();

// Handles are never 0 and are not reused while the library is loaded (short
// of 2^32 creations). The table lock is held only to look up, add or remove
// an entry; a channel's own work runs outside it.
DWORD AddChannel(std::shared_ptr<Channel> channel);
std::shared_ptr<Channel> FindChannel(DWORD handle);
// Removes `handle` if it is of `kind`; false (and no change) otherwise.
bool RemoveChannel(DWORD handle, ChannelKind kind);

} // namespace ravlo::audio
