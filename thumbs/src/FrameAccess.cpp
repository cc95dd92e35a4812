// SPDX-License-Identifier: MIT

#include "FrameAccess.h"

#include "tags/id3v2.h"

namespace ravlo::detail {

std::vector<std::uint8_t> handedOverBytes(TMemoryStream& stream) {
    const std::int64_t size = stream.GetSize();
    std::int64_t position = stream.GetPosition();
    // Of 100 bytes, position 40 hands over the last 60, while position 100 hands over all 100.
    if (position >= size)
        position = 0;
    const std::uint8_t* memory = stream.GetMemory();
    return std::vector<std::uint8_t>(memory + position, memory + size);
}

void replaceHeldData(Tid3v2tag& tag, std::uint32_t index, const std::vector<std::uint8_t>& bytes) {
    // Looked up first, so a bad index raises before any data is cleared.
    TFrameEntry& entry = tag.FrameIndex.Entry(index);
    entry.Stream->Clear();
    entry.Stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    entry.Stream->SetPosition(0);
    // DataFlags tell how the held bytes are stored now; the declared FrameFlags are not touched.
    entry.DataFlags[2] =
        static_cast<std::uint8_t>(entry.DataFlags[2] & ~(ffCompression | ffUnsynchronisation));
    // A recorded plain length belonged to the old data; the save records the
    // new one when it compresses.
    entry.DataLength = 0;
    entry.SizeBeforeUnsync = 0;
}

bool makeHeldDataPlain(Tid3v2tag& tag, std::uint32_t index) {
    TFrameIndex& frames = tag.FrameIndex;
    // Unsynchronisation is undone first because it lies over the compressed bytes.
    if (frames.IsUnsynchronised(index))
        frames.RemoveUnsynchronisation(index);
    if (frames.IsCompressed(index))
        frames.DecompressFrame(index);
    // The state reached decides, not the results of the calls above; nothing here decrypts, so an
    // encrypted frame gives false.
    return !frames.IsUnsynchronised(index) && !frames.IsCompressed(index) &&
           !frames.IsEncrypted(index);
}

} // namespace ravlo::detail
