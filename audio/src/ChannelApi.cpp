// SPDX-License-Identifier: MIT
//
// The channel entry points: creation, data requests and release. Every one
// catches its own exceptions: nothing may unwind into a C caller.

#include "DecodeGate.h"
#include "Decoders.h"
#include "Library.h"
#include "ModuleMusic.h" // kMaxModuleBytes
#include "platform/io/FileHandle.h"
#include "platform/io/Files.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace ravlo::audio;

namespace {

// Channel::getData returns this same value for a request it does not support, so
// BASS_ChannelGetData can compare its result with it directly.
constexpr DWORD kFailed = static_cast<DWORD>(-1);
// The 64-bit calls need their own constant: kFailed widened to a QWORD would be
// 0x00000000FFFFFFFF, which reads as a valid length or position.
constexpr QWORD kFailed64 = static_cast<QWORD>(-1);

// Reads `size` bytes from `offset`; empty on failure.
std::vector<std::uint8_t> readFileRange(const char* path, std::uint64_t offset, std::size_t size) {
    const ravlo::io::FileHandle file = ravlo::io::OpenForReading(path);
    std::vector<std::uint8_t> data(size);
    // A short read counts as failure too, so a caller gets either the whole range or nothing.
    if (!file.valid() || !ravlo::io::ReadExactlyAt(file.get(), data.data(), size,
                                                   static_cast<std::int64_t>(offset))) {
        return {};
    }
    return data;
}

// Loads a module file, reading only a small header unless it looks like one,
// since every stream passes through here first.
std::unique_ptr<FrameSource> loadModuleFile(const DecoderTable& decoders, const char* path,
                                            QWORD offset, DWORD length, DWORD rate) {
    // A null path takes the same way out as a file whose size cannot be read.
    const std::int64_t fileSize = path == nullptr ? -1 : ravlo::io::FileSizeOf(path);
    if (fileSize < 0) {
        SetError(BASS_ERROR_FILEOPEN);
        return nullptr;
    }
    const auto size = static_cast<std::uint64_t>(fileSize);
    // Must come before the subtraction below, which is unsigned and would wrap. An offset equal to
    // the size passes here and is refused as an empty range further down.
    if (offset > size) {
        SetError(BASS_ERROR_ILLPARAM);
        return nullptr;
    }
    // A length of 0 means up to the end of the file, and a longer one is cut there. For a
    // 1000-byte file and offset 200, lengths 0 and 900 both give 800, while 300 stays 300.
    const std::uint64_t available =
        length ? std::min<std::uint64_t>(length, size - offset) : size - offset;
    // The upper bound also limits the buffer allocated for the full read below.
    if (available == 0 || available > kMaxModuleBytes) {
        SetError(BASS_ERROR_FILEFORM);
        return nullptr;
    }
    const std::size_t headerSize = std::min<std::size_t>(decoders.moduleProbeBytes, available);
    const auto header = readFileRange(path, offset, headerSize);
    // The probe is told the size of the whole range, not of the header, so it can judge a header
    // that is only the start of a larger module.
    if (header.empty() || !decoders.mayBeModule(header, available)) {
        SetError(BASS_ERROR_FILEFORM);
        return nullptr;
    }
    const auto data = readFileRange(path, offset, static_cast<std::size_t>(available));
    return decoders.openModule(data, rate);
}

// Shared last step of both create calls. They set BASS_OK on entry, so an error found here belongs
// to this call: a missing module file keeps its BASS_ERROR_FILEOPEN, while a decoder that merely
// returned null is reported as BASS_ERROR_FILEFORM. Without that reset a stale error would be
// passed on instead.
DWORD createChannel(ChannelKind kind, std::unique_ptr<FrameSource> source, DWORD flags) {
    if (!source) {
        if (LastError() == BASS_OK) {
            SetError(BASS_ERROR_FILEFORM);
        }
        return 0;
    }
    // Everything is decoded on request: there is no output to play to.
    const DWORD handle = AddChannel(std::make_shared<Channel>(kind, std::move(source), flags));
    SetError(BASS_OK);
    return handle;
}

// Sets the error either way, so a successful lookup clears the previous one and callers set it
// again only for a later failure. The returned shared_ptr keeps the channel alive until the call
// ends, even if its handle is removed meanwhile.
std::shared_ptr<Channel> channelOrError(DWORD handle) {
    auto channel = FindChannel(handle);
    SetError(channel ? BASS_OK : BASS_ERROR_HANDLE);
    return channel;
}

} // namespace

BASS_EXPORT HMUSIC BASS_MusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length,
                                  DWORD flags, DWORD freq) {
    try {
        SetError(BASS_OK);
        if (!file) {
            SetError(BASS_ERROR_ILLPARAM);
            return 0;
        }
        const DecoderTable* decoders = Decoders();
        if (!decoders) {
            SetError(BASS_ERROR_NOTAVAIL);
            return 0;
        }
        // A freq of 0 means the device's rate.
        const DWORD rate = freq ? freq : DeviceRate();
        std::unique_ptr<FrameSource> source;
        if (mem) {
            // Here `file` is the address of a block, whose size cannot be checked: the caller must
            // make sure that `length` bytes from `offset` are readable. Unlike for a file, a
            // length of 0 is an empty block, not the rest of it.
            const auto* bytes = static_cast<const std::uint8_t*>(file) + offset;
            source = decoders->openModule(std::span<const std::uint8_t>(bytes, length), rate);
        } else {
            source =
                loadModuleFile(*decoders, static_cast<const char*>(file), offset, length, rate);
        }
        return createChannel(ChannelKind::Music, std::move(source), flags);
    } catch (...) {
        // Whatever was thrown, not only a failed allocation, is reported as this one error.
        SetError(BASS_ERROR_MEM);
        return 0;
    }
}

BASS_EXPORT HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length,
                                          DWORD flags) {
    try {
        SetError(BASS_OK);
        // FFmpeg reads whole files by name; memory blocks and file sections
        // are not offered.
        if (!file || mem || offset != 0 || length != 0) {
            // `mem` decides first, so a null memory block gives BASS_ERROR_NOTAVAIL, not
            // BASS_ERROR_ILLPARAM.
            SetError(mem ? BASS_ERROR_NOTAVAIL : BASS_ERROR_ILLPARAM);
            return 0;
        }
        const char* path = static_cast<const char*>(file);
        // openStream only returns null on failure, so a missing file is told apart from an
        // undecodable one here. Doing it before Decoders() also spares a wrong path the cost of
        // loading the decoder module.
        if (ravlo::io::FileSizeOf(path) < 0) {
            SetError(BASS_ERROR_FILEOPEN);
            return 0;
        }
        const DecoderTable* decoders = Decoders();
        if (!decoders) {
            SetError(BASS_ERROR_NOTAVAIL);
            return 0;
        }
        return createChannel(ChannelKind::Stream,
                             decoders->openStream(path, (flags & BASS_STREAM_PRESCAN) != 0), flags);
    } catch (...) {
        SetError(BASS_ERROR_MEM);
        return 0;
    }
}

BASS_EXPORT BOOL BASS_MusicFree(HMUSIC handle) {
    const bool removed = RemoveChannel(handle, ChannelKind::Music);
    SetError(removed ? BASS_OK : BASS_ERROR_HANDLE);
    return removed;
}

BASS_EXPORT BOOL BASS_StreamFree(HSTREAM handle) {
    const bool removed = RemoveChannel(handle, ChannelKind::Stream);
    SetError(removed ? BASS_OK : BASS_ERROR_HANDLE);
    return removed;
}

BASS_EXPORT QWORD BASS_ChannelGetLength(DWORD handle) {
    auto channel = channelOrError(handle);
    if (!channel) {
        return kFailed64;
    }
    const std::int64_t length = channel->lengthBytes();
    // Casting -1 would yield kFailed64 anyway, but the error would still say BASS_OK from the
    // lookup.
    if (length < 0) {
        SetError(BASS_ERROR_NOTAVAIL);
        return kFailed64;
    }
    return static_cast<QWORD>(length);
}

BASS_EXPORT BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info) {
    auto channel = channelOrError(handle);
    // For an unknown handle the error set by the lookup stands; only a null `info` on a live
    // channel replaces it.
    if (!channel || !info) {
        if (channel) {
            SetError(BASS_ERROR_ILLPARAM);
        }
        return 0;
    }
    channel->info(*info);
    return 1;
}

BASS_EXPORT DWORD BASS_ChannelIsActive(DWORD handle) {
    try {
        auto channel = channelOrError(handle);
        // "Playing" means that data is left to request. Finding out may read ahead from the
        // source, so this call can decode and throw. An unknown handle also reads as stopped, and
        // only the error code tells the two apart.
        return channel && channel->active() ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
    } catch (...) {
        SetError(BASS_ERROR_MEM);
        return BASS_ACTIVE_STOPPED;
    }
}

BASS_EXPORT DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
    // Runs before the lookup, so a request held at the gate finds its channel only after release,
    // and a request with a bad handle uses up the gate as well.
    PassDecodeGate();
    try {
        auto channel = channelOrError(handle);
        if (!channel) {
            return kFailed;
        }
        const DWORD result = channel->getData(buffer, length);
        if (result == kFailed) {
            SetError(BASS_ERROR_ILLPARAM);
        }
        return result;
    } catch (...) {
        SetError(BASS_ERROR_MEM);
        return kFailed;
    }
}

BASS_EXPORT QWORD BASS_ChannelGetPosition(DWORD handle) {
    auto channel = channelOrError(handle);
    // Counts the frames handed out, not those read ahead: 1000 frames of 4 bytes give 4000,
    // however much is buffered.
    return channel ? channel->positionBytes() : kFailed64;
}

BASS_EXPORT BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
    try {
        auto channel = channelOrError(handle);
        if (!channel) {
            return 0;
        }
        if (mode != BASS_POS_BYTE) {
            SetError(BASS_ERROR_NOTAVAIL);
            return 0;
        }
        // The result is already a BASS error code, with BASS_OK for success, so it is stored
        // unchanged.
        const int result = channel->setPosition(pos);
        SetError(result);
        return result == BASS_OK;
    } catch (...) {
        SetError(BASS_ERROR_MEM);
        return 0;
    }
}

// Playing, stopping and pausing need an output, which a decoding channel lacks. All three
// therefore fail, and the lookup only picks the error: BASS_ERROR_DECODE for a live handle,
// BASS_ERROR_HANDLE otherwise.
BASS_EXPORT BOOL BASS_ChannelPlay(DWORD handle, BOOL) {
    SetError(FindChannel(handle) ? BASS_ERROR_DECODE : BASS_ERROR_HANDLE);
    return 0;
}

// The channel itself is left as it was, position and buffered data included.
BASS_EXPORT BOOL BASS_ChannelStop(DWORD handle) {
    SetError(FindChannel(handle) ? BASS_ERROR_DECODE : BASS_ERROR_HANDLE);
    return 0;
}

BASS_EXPORT BOOL BASS_ChannelPause(DWORD handle) {
    SetError(FindChannel(handle) ? BASS_ERROR_DECODE : BASS_ERROR_HANDLE);
    return 0;
}
