// SPDX-License-Identifier: MIT

#include "DecodeGate.h"

#include "renderer/BASSSampler.h"

#include <QFile>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

namespace ravlo::demotest {
namespace {

// Counts and, on request, blocks the reads of one file's decode by swapping five entries of the
// bound audio function table for wrappers. The load wrappers remember the handle when the name
// matches, the data wrapper counts and waits on it, and the free wrappers end the watch. The
// wrappers and the gate object meet in one process-wide state, because plain function pointers
// carry no object. A held read sleeps on a condition variable, which Release signals after
// clearing the held flag.
struct GateState {
    std::mutex mutex; // guards everything below
    std::condition_variable changed;
    std::string fileName;
    DWORD handle = 0;
    bool decoding = false;
    bool held = false;
    bool waiting = false;
    int blocks = 0;
    std::function<void()> atFirstBlock;
    TBassFunctions real;
};

GateState& gate() {
    static GateState state;
    return state;
}

// With mem set, file points to data in memory and not to a name, so it is not compared.
bool namesGatedFile(BOOL mem, const void* file) {
    return mem == 0 && file != nullptr &&
           std::strcmp(static_cast<const char*>(file), gate().fileName.c_str()) == 0;
}

void opened(DWORD handle) {
    if (handle == 0)
        return;
    std::lock_guard lock(gate().mutex);
    gate().handle = handle;
    gate().decoding = true;
}

HMUSIC musicLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD flags, DWORD freq) {
    const HMUSIC handle = gate().real.BASS_MusicLoad(mem, file, offset, length, flags, freq);
    if (namesGatedFile(mem, file))
        opened(handle);
    return handle;
}

HSTREAM streamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
    const HSTREAM handle = gate().real.BASS_StreamCreateFile(mem, file, offset, length, flags);
    if (namesGatedFile(mem, file))
        opened(handle);
    return handle;
}

DWORD channelGetData(DWORD handle, void* buffer, DWORD length) {
    GateState& state = gate();
    // Taken out under the lock but run after it is dropped, so the action may call Hold or another
    // gate method without deadlocking. A Hold made there takes effect at the second block, since
    // the first has already passed the check.
    std::function<void()> first;
    {
        std::unique_lock lock(state.mutex);
        if (handle == state.handle && state.decoding) {
            if (++state.blocks == 1)
                first = std::move(state.atFirstBlock);
            if (state.held) {
                state.waiting = true;
                state.changed.notify_all();
                state.changed.wait(lock, [&] { return !state.held; });
                state.waiting = false;
            }
        }
    }
    if (first)
        first();
    return state.real.BASS_ChannelGetData(handle, buffer, length);
}

// Called before the library frees the handle, so the gate stops watching it while the number still
// belongs to this file.
void freed(DWORD handle) {
    std::lock_guard lock(gate().mutex);
    if (handle == gate().handle)
        gate().decoding = false;
}

BOOL musicFree(HMUSIC handle) {
    freed(handle);
    return gate().real.BASS_MusicFree(handle);
}

BOOL streamFree(HSTREAM handle) {
    freed(handle);
    return gate().real.BASS_StreamFree(handle);
}

} // namespace

DecodeGate::DecodeGate(const QString& fileName) {
    GateState& state = gate();
    {
        std::lock_guard lock(state.mutex);
        state.fileName = QFile::encodeName(fileName).toStdString();
        state.handle = 0;
        state.decoding = false;
        state.held = false;
        state.waiting = false;
        state.blocks = 0;
        state.atFirstBlock = nullptr;
    }
    // Bound anew by each window's start-up; wrapped once per binding.
    if (BassFunctions.BASS_ChannelGetData == &channelGetData)
        return;
    // Reached only when the wrappers are not in the table; saving it with them in place would make
    // each one call itself without end.
    state.real = BassFunctions;
    if (state.real.BASS_ChannelGetData == nullptr)
        qFatal("the audio functions are not bound: make the window first");
    BassFunctions.BASS_MusicLoad = &musicLoad;
    BassFunctions.BASS_StreamCreateFile = &streamCreateFile;
    BassFunctions.BASS_ChannelGetData = &channelGetData;
    BassFunctions.BASS_MusicFree = &musicFree;
    BassFunctions.BASS_StreamFree = &streamFree;
}

DecodeGate::~DecodeGate() {
    {
        std::lock_guard lock(gate().mutex);
        gate().fileName.clear();
        gate().handle = 0;
        gate().atFirstBlock = nullptr;
    }
    // Takes the lock itself, so the block above must end first; it wakes a worker that still
    // waits.
    Release();
}

void DecodeGate::Hold() {
    std::lock_guard lock(gate().mutex);
    gate().held = true;
}

void DecodeGate::Release() {
    {
        std::lock_guard lock(gate().mutex);
        gate().held = false;
    }
    gate().changed.notify_all();
}

bool DecodeGate::Waiting() const {
    std::lock_guard lock(gate().mutex);
    return gate().waiting;
}

bool DecodeGate::Decoding() const {
    std::lock_guard lock(gate().mutex);
    return gate().decoding;
}

int DecodeGate::Blocks() const {
    std::lock_guard lock(gate().mutex);
    return gate().blocks;
}

void DecodeGate::AtFirstBlock(std::function<void()> action) {
    std::lock_guard lock(gate().mutex);
    gate().atFirstBlock = std::move(action);
}

} // namespace ravlo::demotest
