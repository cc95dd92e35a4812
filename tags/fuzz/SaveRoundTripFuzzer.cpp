// SPDX-License-Identifier: MIT
//
// Fuzz target: the save path given any tag that loads. The input is a
// change and a file: the file's tag is loaded, its frames brought to plain
// form, the change made (a frame's data replaced, a frame added or deleted,
// compression declared), and the tag saved with settings the input picks.
// Loading the saved file must give back exactly what was saved: the same
// frames, in order, with the same identifiers and plain data.

#include "platform/io/Streams.h"
#include "tags/id3v2.h"
#include "testsupport/FuzzInput.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using Snapshot = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// The layout of an input: settings, change, payload length, payload, file.
struct Input {
    std::uint8_t knobs = 0;
    std::uint8_t change = 0;
    const std::uint8_t* payload = nullptr;
    std::size_t payloadSize = 0;
    const std::uint8_t* file = nullptr;
    std::size_t fileSize = 0;
};

bool split(const std::uint8_t* data, std::size_t size, Input& in) {
    if (size < 3 || size - 3 < data[2]) {
        return false;
    }
    in.knobs = data[0];
    in.change = data[1];
    in.payload = data + 3;
    in.payloadSize = data[2];
    in.file = in.payload + in.payloadSize;
    in.fileSize = size - 3 - in.payloadSize;
    return true;
}

// Brings every frame to plain form; drops the frames that cannot get there
// (encrypted, damaged deflate data), whose meaning nobody could compare.
void makePlain(Tid3v2tag& tag) {
    TFrameIndex& frames = tag.FrameIndex;
    for (std::uint32_t i = frames.FrameCount; i >= 1; --i) {
        if (frames.IsUnsynchronised(i)) {
            frames.RemoveUnsynchronisation(i);
        }
        if (frames.IsCompressed(i)) {
            frames.DecompressFrame(i);
        }
        if (frames.IsUnsynchronised(i) || frames.IsCompressed(i) || frames.IsEncrypted(i) ||
            frames.GetEncryption(i)) {
            frames.DeleteFrame(i);
        }
    }
}

// What the tag holds now, as the saved file must give it back. Empty frames
// are left out: a frame carries at least one byte, so the save drops them.
Snapshot snapshot(Tid3v2tag& tag) {
    Snapshot frames;
    for (std::uint32_t i = 1; i <= tag.FrameIndex.FrameCount; ++i) {
        TMemoryStream data;
        tag.GetFrameData(i, data);
        if (data.GetSize() > 0) {
            frames.emplace_back(
                tag.FrameIndex.GetFrameID(i),
                std::vector<std::uint8_t>(data.GetMemory(), data.GetMemory() + data.GetSize()));
        }
    }
    return frames;
}

void applyChange(Tid3v2tag& tag, const Input& in) {
    TFrameIndex& frames = tag.FrameIndex;
    TMemoryStream payload;
    payload.WriteBuffer(in.payload, static_cast<std::int64_t>(in.payloadSize));
    const std::uint32_t pick =
        frames.FrameCount == 0 ? 0 : 1 + (in.change >> 3) % frames.FrameCount;
    switch (in.change & 7) {
    case 0: // replace a frame's data, as an editor writing a new value
    case 1: // write into it at an offset, or insert there
        if (pick != 0) {
            frames.SetFrameFlags(pick, 2,
                                 frames.GetFrameFlags(pick, 2) &
                                     ~(ffCompression | ffUnsynchronisation | ffEncryption));
            const auto held = static_cast<std::uint32_t>(frames.Entry(pick).Stream->GetSize());
            if ((in.change & 7) == 0) {
                frames.Entry(pick).Stream->Clear();
                tag.SetFrameData(pick, payload, 0, false);
            } else {
                tag.SetFrameData(pick, payload, held / 2, (in.change & 0x80) != 0);
            }
        }
        break;
    case 2: { // add a frame
        const std::uint32_t added = frames.AddFrame(in.payloadSize % 2 ? "TXXX" : "PRIV");
        tag.SetFrameData(added, payload, 0, false);
        break;
    }
    case 3: // delete a frame
        if (pick != 0) {
            frames.DeleteFrame(pick);
        }
        break;
    case 4: // declare compression, applied by the save
        if (pick != 0) {
            frames.SetFrameFlags(pick, 2, frames.GetFrameFlags(pick, 2) | ffCompression);
        }
        break;
    default: // save unchanged
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in;
    if (!split(data, size, in)) {
        return 0;
    }
    const std::string& file = ravlo::test::fuzzScratchFile();
    ravlo::test::writeFuzzScratchFile(in.file, in.fileSize);
    Tid3v2tag tag;
    if (!idSucceeded(tag.LoadFromFile(file, 0)) || !tag.Loaded) {
        return 0;
    }
    makePlain(tag);
    applyChange(tag, in);
    const Snapshot saved = snapshot(tag);

    tag.SafeSave = (in.knobs & 0x01) != 0;
    tag.SetCRCPresent((in.knobs & 0x02) != 0);
    tag.DropUnsupportedFlags = (in.knobs & 0x04) != 0;
    tag.CompressionLevel = static_cast<std::uint8_t>((in.knobs >> 3) & 0x03);
    tag.SetUnsynchronisation((in.knobs & 0x20) != 0);
    tag.TidyFrames = (in.knobs & 0x80) != 0;
    const std::uint8_t version = (in.knobs & 0x40) ? 4 : 3;
    if (!idSucceeded(tag.SaveToFile(file, version, 0, 0))) {
        return 0;
    }
    Tid3v2tag again;
    if (!idSucceeded(again.LoadFromFile(file, 0))) {
        std::abort(); // what we wrote must load
    }
    makePlain(again);
    if (snapshot(again) != saved) {
        std::abort(); // and give back what was saved
    }
    return 0;
}
