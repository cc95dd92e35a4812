// SPDX-License-Identifier: MIT
//
// Fuzz target: a file holding arbitrary bytes is loaded as a tag, and a tag
// that loaded cleanly is saved back, its frames in plain form or in the
// form the file held them, and loaded again: it must load, with the same
// frames meaning the same plain data.

#include "tags/id3v2.h"
#include "testsupport/FuzzInput.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Brings every frame to plain form by the read transforms. Per frame: its
// plain bytes, or nothing when a transform refused or failed (encrypted or
// broken data), which leaves nothing to compare.
std::vector<std::optional<std::vector<std::uint8_t>>> readTransforms(Tid3v2tag& tag) {
    std::vector<std::optional<std::vector<std::uint8_t>>> plains;
    TFrameIndex& frames = tag.FrameIndex;
    for (std::uint32_t i = 1; i <= frames.FrameCount; ++i) {
        bool known = true;
        if (frames.IsUnsynchronised(i)) {
            known = frames.RemoveUnsynchronisation(i) == tfOK && known;
        }
        if (frames.IsCompressed(i)) {
            known = frames.DecompressFrame(i) == tfOK && known;
        }
        known = known && !frames.IsEncrypted(i) && !frames.IsCompressed(i);
        TMemoryStream plain;
        tag.GetFrameData(i, plain);
        if (frames.ApplyUnsynchronisation(i) == tfOK) {
            frames.RemoveUnsynchronisation(i);
            if (frames.Entry(i).Stream->GetSize() != plain.GetSize()) {
                std::abort(); // unsynchronisation must round-trip
            }
        }
        const std::uint8_t* bytes = plain.GetMemory();
        plains.push_back(
            known ? std::optional(std::vector<std::uint8_t>(bytes, bytes + plain.GetSize()))
                  : std::nullopt);
    }
    return plains;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the save's settings, the rest is the file.
    const std::uint8_t knobs = data[0];
    ravlo::test::writeFuzzScratchFile(data + 1, size - 1);
    Tid3v2tag tag;
    const std::uint16_t loaded = tag.LoadFromFile(ravlo::test::fuzzScratchFile(), 0);
    // With knob 0x80 the frames are saved in the form the file held them
    // (compressed, unsynchronised), as a program that only edits other
    // frames would; their plain data comes from a second load.
    const bool keepHeld = (knobs & 0x80) != 0;
    std::vector<std::optional<std::vector<std::uint8_t>>> plains;
    if (keepHeld) {
        Tid3v2tag plain;
        plain.LoadFromFile(ravlo::test::fuzzScratchFile(), 0);
        plains = readTransforms(plain);
    } else {
        plains = readTransforms(tag);
    }
    if (idSucceeded(loaded) && tag.Loaded && tag.FrameIndex.FrameCount > 0) {
        // Empty frames are dropped by the save.
        std::vector<std::optional<std::vector<std::uint8_t>>> kept;
        for (std::uint32_t i = 1; i <= tag.FrameIndex.FrameCount; ++i) {
            if (tag.FrameIndex.Entry(i).Stream->GetSize() > 0) {
                kept.push_back(plains[i - 1]);
            }
        }
        tag.SafeSave = (knobs & 0x01) != 0;
        tag.SetCRCPresent((knobs & 0x02) != 0);
        tag.DropUnsupportedFlags = (knobs & 0x04) != 0;
        tag.CompressionLevel = static_cast<std::uint8_t>((knobs >> 3) & 0x03);
        if (knobs & 0x20) {
            tag.SetUnsynchronisation(true);
        }
        const std::uint8_t version = (knobs & 0x40) ? 4 : 3;
        const std::uint16_t saved = tag.SaveToFile(ravlo::test::fuzzScratchFile(), version, 0, 0);
        if (idSucceeded(saved)) {
            Tid3v2tag again;
            if (!idSucceeded(again.LoadFromFile(ravlo::test::fuzzScratchFile(), 0))) {
                std::abort(); // what we wrote must load
            }
            const auto back = readTransforms(again);
            if (back.size() != kept.size()) {
                std::abort(); // every frame saved must load back
            }
            for (std::size_t i = 0; i < back.size(); ++i) {
                if (back[i] && kept[i] && *back[i] != *kept[i]) {
                    std::abort(); // and mean what it meant before
                }
            }
        }
    }
    return 0;
}
