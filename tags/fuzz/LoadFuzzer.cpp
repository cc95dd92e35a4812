// Fuzz target: a file holding arbitrary bytes is loaded as a tag, every
// frame is brought to plain form by the read transforms, and a tag that
// loaded cleanly is saved back and loaded again.

#include "tags/id3v2.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const std::string& scratchFile() {
    static const std::string name = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr ? dir : "/tmp") + "/ravlo-fuzz-" +
               std::to_string(::getpid()) + ".tag";
    }();
    return name;
}

void writeFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, f) != size) {
        std::abort();
    }
    std::fclose(f);
}

void readTransforms(Tid3v2tag& tag) {
    TFrameIndex& frames = tag.FrameIndex;
    for (std::uint32_t i = 1; i <= frames.FrameCount; ++i) {
        if (frames.IsUnsynchronised(i)) {
            frames.RemoveUnsynchronisation(i);
        }
        if (frames.IsCompressed(i)) {
            frames.DecompressFrame(i);
        }
        TMemoryStream plain;
        tag.GetFrameData(i, plain);
        if (frames.ApplyUnsynchronisation(i) == tfOK) {
            frames.RemoveUnsynchronisation(i);
            if (frames.Entry(i).Stream->GetSize() != plain.GetSize()) {
                std::abort(); // unsynchronisation must round-trip
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the save's settings, the rest is the file.
    const std::uint8_t knobs = data[0];
    writeFile(scratchFile(), data + 1, size - 1);
    Tid3v2tag tag;
    const std::uint16_t loaded = tag.LoadFromFile(scratchFile(), 0);
    readTransforms(tag);
    if (idSucceeded(loaded) && tag.Loaded && tag.FrameIndex.FrameCount > 0) {
        tag.SafeSave = (knobs & 0x01) != 0;
        tag.SetCRCPresent((knobs & 0x02) != 0);
        tag.DropUnsupportedFlags = (knobs & 0x04) != 0;
        tag.CompressionLevel = static_cast<std::uint8_t>((knobs >> 3) & 0x03);
        if (knobs & 0x20) {
            tag.SetUnsynchronisation(true);
        }
        const std::uint8_t version = (knobs & 0x40) ? 4 : 3;
        const std::uint16_t saved = tag.SaveToFile(scratchFile(), version, 0, 0);
        if (idSucceeded(saved)) {
            Tid3v2tag again;
            if (!idSucceeded(again.LoadFromFile(scratchFile(), 0))) {
                std::abort(); // what we wrote must load
            }
            readTransforms(again);
        }
    }
    return 0;
}
