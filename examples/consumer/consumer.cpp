// SPDX-License-Identifier: MIT
//
// Builds a tag in memory and checks what the library says about it, with
// the program's own "platform/io/Files.h" on its include path.
#include "platform/io/Files.h"

#include <ravlo/Version.h>
#include <ravlo/tags/id3v2.h>
#include <ravlo/thumbs/ThumbDatabase.h>

#include <cstdio>

int main() {
    Tid3v2tag tag;
    const std::uint32_t index = tag.FrameIndex.AddFrame("TXXX");
    if (index != 1 || tag.FrameIndex.FrameCount != 1 || ownFilesHeader() != 7) {
        std::puts("consumer: the tag model does not work");
        return 1;
    }
    std::printf("consumer: Ravlo %s, one frame %s\n", RAVLO_VERSION_STRING,
                tag.FrameIndex.GetFrameID(index).c_str());
    return 0;
}
