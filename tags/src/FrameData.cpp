// SPDX-License-Identifier: MIT

#include "tags/id3v2.h"

#include <algorithm>
#include <cstring>

// Copying bytes between a caller's stream and a frame's held data.

namespace {

bool fileOrMemoryStream(TStream& stream) {
    return dynamic_cast<TFileStream*>(&stream) != nullptr ||
           dynamic_cast<TMemoryStream*>(&stream) != nullptr;
}

} // namespace

std::uint8_t Tid3v2tag::GetFrameData(std::uint32_t Index, TStream& Stream) {
    if (Index < 1 || Index > FrameIndex.FrameCount || Index > FrameIndex.Frames.size()) {
        return fdBadIndex;
    }
    if (!fileOrMemoryStream(Stream)) {
        return fdBadStream;
    }
    if (!FrameIndex.Frames[Index - 1].Stream) {
        return fdBadFrame;
    }
    TMemoryStream& held = *FrameIndex.Frames[Index - 1].Stream;
    Stream.WriteBuffer(held.GetMemory(), held.GetSize());
    return fdOK;
}

std::uint8_t Tid3v2tag::SetFrameData(std::uint32_t Index, TStream& Stream, std::uint32_t Position,
                                     bool Insert) {
    if (Index < 1 || Index > FrameIndex.FrameCount || Index > FrameIndex.Frames.size()) {
        return fdBadIndex;
    }
    if (FrameIndex.GetCompression(Index)) {
        return fdCompressed;
    }
    if (FrameIndex.GetUnsynchronisation(Index)) {
        return fdUnsynchronised;
    }
    if (FrameIndex.GetEncryption(Index)) {
        return fdEncrypted;
    }
    if (!fileOrMemoryStream(Stream)) {
        return fdBadStream;
    }
    if (!FrameIndex.Frames[Index - 1].Stream) {
        return fdBadFrame;
    }
    TMemoryStream& held = *FrameIndex.Frames[Index - 1].Stream;
    const std::int64_t heldSize = held.GetSize();
    if (Position > heldSize) {
        return fdBadPosition;
    }
    // A source that stands at its end (just filled by the caller) is written
    // whole; otherwise from its position on.
    const std::int64_t sourceSize = Stream.GetSize();
    std::int64_t sourcePosition = Stream.GetPosition();
    if (sourcePosition >= sourceSize) {
        sourcePosition = 0;
        Stream.SetPosition(0);
    }
    const std::int64_t count = sourceSize - sourcePosition;
    if (count == 0) {
        // Nothing to write; an empty frame's memory may not even exist.
        held.SetPosition(Position);
        return fdOK;
    }
    if (Insert) {
        // Room for the whole source; a source read from its middle leaves
        // the rest of that room zero-filled, behind the bytes written.
        held.SetSize(heldSize + sourceSize);
        std::uint8_t* data = held.GetMemory();
        std::memmove(data + Position + sourceSize, data + Position,
                     static_cast<std::size_t>(heldSize - Position));
        std::memset(data + Position, 0, static_cast<std::size_t>(sourceSize));
        Stream.ReadBuffer(data + Position, count);
        held.SetPosition(Position + count);
    } else {
        if (Position + count > heldSize) {
            held.SetSize(Position + count);
        }
        Stream.ReadBuffer(held.GetMemory() + Position, count);
        held.SetPosition(Position + count);
    }
    return fdOK;
}
