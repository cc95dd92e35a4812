// SPDX-License-Identifier: MIT
//
// The "SESC" frame: a sample picture kept in an audio file's own ID3v2 tag,
// zlib-compressed at the best level, with no header of its own.

#include "platform/io/Streams.h"
#include "renderer/BASSSampler.h"
#include "tags/id3v2.h"

#include <cstring>

namespace {

std::uint32_t firstSampleFrame(const Tid3v2tag& Tag) {
    const TFrameIndex& frames = Tag.FrameIndex;
    for (std::uint32_t i = 1; i <= frames.FrameCount; ++i) {
        if (frames.GetFrameID(i) == SampleCacheFrameID) {
            return i;
        }
    }
    return 0;
}

// A transform that could not bring the data into plain form (encrypted,
// damaged zlib data) leaves bytes that are no sample picture.
bool plainNow(int transformResult) {
    return transformResult == tfOK || transformResult == tfNothingToDo ||
           transformResult == tfSizeMismatch;
}

} // namespace

void ReadSampleCache(Tid3v2tag& Tag, TSampleCache& Cache) {
    Cache.clear();
    if (!Tag.Loaded) {
        return;
    }
    const std::uint32_t index = firstSampleFrame(Tag);
    if (index == 0) {
        return;
    }
    TFrameIndex& frames = Tag.FrameIndex;
    if (frames.GetUnsynchronisation(index) && !plainNow(frames.RemoveUnsynchronisation(index))) {
        return;
    }
    if (frames.GetCompression(index) && !plainNow(frames.DecompressFrame(index))) {
        return;
    }
    if (frames.IsCompressed(index) || frames.IsEncrypted(index) || frames.IsUnsynchronised(index)) {
        return;
    }
    TMemoryStream stream;
    if (Tag.GetFrameData(index, stream) != fdOK) {
        return;
    }
    Cache.resize(static_cast<std::size_t>(stream.GetSize()));
    if (!Cache.empty()) {
        std::memcpy(Cache.data(), stream.GetMemory(), Cache.size());
    }
}

bool WriteSampleCache(Tid3v2tag& Tag, const TSampleCache& Cache, bool Force) {
    if (!Force && !Tag.Loaded) {
        return false;
    }
    TFrameIndex& frames = Tag.FrameIndex;
    if (const std::uint32_t old = firstSampleFrame(Tag)) {
        frames.DeleteFrame(old);
    }
    const std::uint32_t index = frames.AddFrame(SampleCacheFrameID);
    if (index == 0) {
        return false;
    }
    TMemoryStream stream;
    if (!Cache.empty()) {
        stream.WriteBuffer(Cache.data(), static_cast<std::int64_t>(Cache.size()));
    }
    if (Tag.SetFrameData(index, stream, 0, false) != fdOK) {
        return false;
    }
    if (frames.CompressFrame(index, 3) != tfOK) {
        return false; // the frame stays, uncompressed
    }
    frames.SetFrameFlags(index, 2,
                         static_cast<std::uint8_t>(frames.GetFrameFlags(index, 2) | ffCompression));
    return true;
}
