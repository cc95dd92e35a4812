// SPDX-License-Identifier: MIT
//
// Reads the ID3v2 tag of a file, lists its frames, and stores a text of
// one's own in a TXXX frame, saved back into the file in place.
//
//   tag-comment FILE [TEXT]

#include <ravlo/platform/io/Streams.h>
#include <ravlo/tags/id3v2.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [TEXT]\n", argv[0]);
        return 2;
    }
    const std::string file = argv[1];

    Tid3v2tag tag;
    const std::uint16_t loaded = tag.LoadFromFile(file, 0);
    if (!idSucceeded(loaded) && loaded != idrNoTag) {
        std::fprintf(stderr, "cannot read the tag of %s: result 0x%04X\n", file.c_str(), loaded);
        return 1;
    }
    std::printf("ID3v2.%d, %u frames\n", tag.MajorVersion, tag.FrameIndex.FrameCount);
    for (std::uint32_t i = 1; i <= tag.FrameIndex.FrameCount; ++i) {
        std::printf("  %s\n", tag.FrameIndex.GetFrameID(i).c_str());
    }
    if (argc == 2) {
        return 0;
    }

    // A user-defined text frame: encoding byte (0, Latin-1), an empty
    // description ending in a zero byte, then the text.
    const std::string text = argv[2];
    std::vector<std::uint8_t> data{0, 0};
    data.insert(data.end(), text.begin(), text.end());
    TMemoryStream stream;
    stream.Assign(std::move(data));
    const std::uint32_t frame = tag.FrameIndex.AddFrame("TXXX");
    if (frame == 0 || tag.SetFrameData(frame, stream, 0, true) != fdOK) {
        std::fprintf(stderr, "cannot add the frame\n");
        return 1;
    }
    const std::uint16_t saved = tag.SaveToFile(file, idKeepVersion, idKeepRevision, 0);
    if (!idSucceeded(saved)) {
        std::fprintf(stderr, "cannot save the tag into %s: result 0x%04X\n", file.c_str(), saved);
        return 1;
    }
    std::printf("saved TXXX \"%s\" (%u frames now)\n", text.c_str(), tag.FrameIndex.FrameCount);
    return 0;
}
