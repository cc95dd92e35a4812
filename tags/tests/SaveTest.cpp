// SPDX-License-Identifier: MIT
//
// Saving: result codes, where the tag goes, padding and the data behind it.

#include "TestUtil.h"
#include "platform/io/Files.h"
#include "tags/id3v2.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ravlo::test;

// Runs SaveToFile on real files and judges it by the result code, the tag's own fields and the raw
// bytes read back. A test builds or loads a Tid3v2tag, sets its padding fields, saves, and
// compares the file with hand-made bytes, so the outcome is not judged through LoadFromFile. Order
// matters within a test: a successful save updates PaddingSize, TagOffset and FileName, and a
// later save to "=" starts from those.
TEST(Save, RefusalsLeaveTheFileUntouched) {
    TempDir dir;
    const Bytes original = repeat(0x33, 50);
    struct Case {
        const char* name;
        // Takes the name by reference so that a case can redirect the save. It runs after the file
        // is written, so it can change that file's mode too.
        std::function<void(Tid3v2tag&, std::string&)> setup;
        std::uint8_t version;
        std::uint8_t revision;
        std::int64_t offset;
        std::uint16_t result;
    };
    const auto oneFrame = [](Tid3v2tag& t, std::string&) { addFrame(t, "TIT2", text("x")); };
    // A frame compressed from 2^28 plain bytes: its size fits no version 4
    // length field and no version 3 reader inflates it.
    const auto hugePlain = [](Tid3v2tag& t, std::string&) {
        const std::uint32_t i = addFrame(t, "PRIV", text("small"));
        ASSERT_EQ(t.FrameIndex.CompressFrame(i, 3), tfOK);
        TFrameEntry& frame = t.FrameIndex.Entry(i);
        // CompressFrame left the true length of 5 here. Four length bytes of 7 bits each end at
        // 2^28 - 1 = 268435455, so this is the first value that does not fit.
        frame.DataLength = std::uint32_t(1) << 28;
        frame.FrameFlags[2] |= ffCompression | ffDataLengthIndicator;
    };
    const Case cases[] = {
        {"frame of 2^28 plain bytes, version 3", hugePlain, 3, 0, 0, 0x2200},
        {"frame of 2^28 plain bytes, version 4", hugePlain, 4, 0, 0, 0x2200},
        {"no frames", [](Tid3v2tag&, std::string&) {}, 3, 0, 0, 0xFD00},
        {"only empty frames",
         [](Tid3v2tag& t, std::string&) {
             t.FrameIndex.AddFrame("AAAA");
             t.FrameIndex.AddFrame("BBBB");
         },
         3, 0, 0, 0xFD00},
        {"version 2", oneFrame, 2, 0, 0, 0x1100},
        {"version 5", oneFrame, 5, 255, 0, 0x1100},
        {"revision 1", oneFrame, 4, 1, 0, 0x1200},
        {"offset past the end", oneFrame, 255, 255, 100, 0x0800},
        {"offset at 4 GiB", oneFrame, 3, 0, std::int64_t(1) << 32, 0x2300},
        {"missing file",
         [](Tid3v2tag& t, std::string& name) {
             addFrame(t, "TIT2", text("x"));
             name += ".missing";
         },
         3, 0, 0, 0x0100},
        {"read-only file",
         [](Tid3v2tag& t, std::string& name) {
             addFrame(t, "TIT2", text("x"));
             ::chmod(name.c_str(), 0444);
         },
         3, 0, 0, 0x0200},
        {"hidden file",
         [](Tid3v2tag& t, std::string& name) {
             addFrame(t, "TIT2", text("x"));
             ASSERT_EQ(ravlo::io::FileSetAttr(name, faHidden), 0);
         },
         3, 0, 0, 0x0200},
        {"system file",
         [](Tid3v2tag& t, std::string& name) {
             addFrame(t, "TIT2", text("x"));
             ASSERT_EQ(ravlo::io::FileSetAttr(name, faSysFile), 0);
         },
         3, 0, 0, 0x0200},
        {"tag that loaded with an error",
         [](Tid3v2tag& t, std::string&) {
             addFrame(t, "TIT2", text("x"));
             // The save hands back this same code rather than one of its own, although the frame
             // list itself is fine.
             t.LoadResult = 0xFE00;
         },
         3, 0, 0, 0xFE00},
        // The public frame list set by hand, three ways.
        {"FrameCount above Frames.size()",
         [](Tid3v2tag& t, std::string&) {
             addFrame(t, "TIT2", text("x"));
             t.FrameIndex.FrameCount = 3;
         },
         3, 0, 0, 0xFB00},
        {"FrameCount below Frames.size()",
         [](Tid3v2tag& t, std::string&) {
             addFrame(t, "TIT2", text("x"));
             addFrame(t, "TALB", text("y"));
             // The count would cover TIT2 alone; the save refuses instead of silently dropping
             // TALB.
             t.FrameIndex.FrameCount = 1;
         },
         3, 0, 0, 0xFB00},
        {"a frame without a Stream",
         [](Tid3v2tag& t, std::string&) {
             addFrame(t, "TIT2", text("x"));
             t.FrameIndex.Frames.emplace_back().FrameID = "TALB";
             // Raised along with the new entry so that count and list agree, which leaves the
             // missing Stream as the only reason to refuse.
             t.FrameIndex.FrameCount = 2;
         },
         3, 0, 0, 0xFB00},
        {"tag too large",
         [](Tid3v2tag& t, std::string&) {
             addFrame(t, "TIT2", text("x"));
             t.PaddingMode = 2;
             // Mode 2 pads the file up to a multiple of this, so 50 old bytes and a 21-byte tag
             // would need nearly 512 MiB of padding, above the 2^28 - 1 that the header's size
             // field can hold.
             t.PaddingBlock = 0x20000000;
         },
         3, 0, 0, 0x2200},
    };
    for (const auto& c : cases) {
        std::string name = dir.path(std::string("refuse-") + c.name);
        writeFile(name, original);
        Tid3v2tag tag;
        c.setup(tag, name);
        EXPECT_EQ(tag.SaveToFile(name, c.version, c.revision, c.offset), c.result) << c.name;
        if (ravlo::io::FileExists(name)) {
            EXPECT_EQ(readFile(name), original) << c.name;
        }
        // A refused save must not adopt the name, or a later save to "=" would go to a file that
        // never took the tag.
        EXPECT_TRUE(tag.FileName.empty()) << c.name;
    }
}

TEST(Save, NewTagIntoFileWithoutTagPadsToTheBlock) {
    TempDir dir;
    const std::string name = dir.path("song.mp3");
    const Bytes audio = noise(10000, 3);
    writeFile(name, audio);
    Tid3v2tag tag;
    addFrame(tag, "TEST", text("12345"));
    ASSERT_EQ(tag.SaveToFile(name, 3, 0, 0), 0x0000);
    Bytes file = readFile(name);
    ASSERT_EQ(file.size(), 12288u);
    // 10000 audio bytes plus 10 of tag header, 10 of frame header and 5 of content are 10025; the
    // next multiple of 4096 is 12288, which leaves 2263.
    EXPECT_EQ(tag.PaddingSize, 2263u);
    EXPECT_EQ(slice(file, 0, 25), tagHeader(3, 0, 2278) + frameV3("TEST", text("12345")));
    EXPECT_EQ(slice(file, 25, 2263), repeat(0, 2263));
    EXPECT_EQ(slice(file, 2288, audio.size()), audio);
    EXPECT_EQ(tag.TagSize, 2278u);
    EXPECT_EQ(tag.TagOffset, 0u);
    EXPECT_EQ(tag.LoadResult, 0x0000);
    EXPECT_EQ(tag.FileName, name);
    EXPECT_EQ(tag.ProgressText, "Save Complete");
    EXPECT_EQ(tag.Progress.load(), 100);

    // Saving again fits: same size, nothing behind the tag moves.
    struct stat before {};
    ::stat(name.c_str(), &before);
    // "=" names the tag's own file, 255 keeps its version and revision, and -1 keeps its offset.
    ASSERT_EQ(tag.SaveToFile("=", 255, 255, -1), 0x0000);
    struct stat after {};
    ::stat(name.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino); // written in place, not replaced
    EXPECT_EQ(readFile(name), file);
}

TEST(Save, OwnFileAndOffsetResolution) {
    TempDir dir;
    const std::string name = dir.path("offset.bin");
    const Bytes prefix = repeat(0x44, 100);
    const Bytes audio = noise(5000, 8);
    // Here tag() is still the byte builder; the local variable declared next hides it, hence the
    // qualified ravlo::test::tag further down.
    writeFile(name, prefix + tag(3, 0, frameV3("TIT2", text("old"))) + audio);
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(name, 100), 0x0000);
    tag.PaddingMode = 0;
    // The content grows from 3 to 9 bytes and the old tag has no padding, so the audio has to move
    // 6 bytes further on, to 100 + 29 = 129.
    setHeld(tag, 1, text("new title"));
    ASSERT_EQ(tag.SaveToFile("=", 255, 255, -1), 0x0000);
    const Bytes file = readFile(name);
    EXPECT_EQ(slice(file, 0, 100), prefix);
    EXPECT_EQ(slice(file, 100, 29), ravlo::test::tag(3, 0, frameV3("TIT2", text("new title"))));
    EXPECT_EQ(slice(file, 129, audio.size()), audio);
    EXPECT_EQ(file.size(), 129 + audio.size());

    // Another file with a negative offset: at its start.
    const std::string other = dir.path("other.bin");
    writeFile(other, audio);
    // The tag still holds offset 100 from its own file; for a different file -1 does not carry
    // that over.
    ASSERT_EQ(tag.SaveToFile(other, 255, 255, -1), 0x0000);
    EXPECT_EQ(slice(readFile(other), 0, 3), text("ID3"));
    EXPECT_EQ(tag.FileName, other);
    EXPECT_EQ(tag.TagOffset, 0u);
}

struct MoveCase {
    std::size_t behind;
    bool grow;
    bool safe;
};

class SaveMovesData : public ::testing::TestWithParam<MoveCase> {};

TEST_P(SaveMovesData, AudioBehindTheTagSurvives) {
    const MoveCase c = GetParam();
    TempDir dir;
    const std::string name = dir.path("song.mp3");
    const Bytes audio = noise(c.behind, 11);
    // 49 bytes: 10 of tag header, 10 of frame header, 9 of content and 20 of padding. Growing
    // gives 70020 bytes and pushes the audio 69971 further on; shrinking gives 21 and pulls it
    // back by 28.
    const Bytes oldTag = tag(4, 0, frameV4("TIT2", text("old title")) + repeat(0, 20));
    writeFile(name, oldTag + audio);
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(name, 0), 0x0000);
    tag.SafeSave = c.safe;
    tag.PaddingMode = 0;
    // Mode 0 writes as much padding as this says, so zero makes the tag end right at its frame and
    // the audio has to move.
    tag.PaddingSize = 0;
    const Bytes payload = c.grow ? noise(70000, 12) : text("t");
    setHeld(tag, 1, payload);
    ASSERT_EQ(tag.SaveToFile("=", 255, 255, -1), 0x0000);
    const Bytes expectedTag = ravlo::test::tag(4, 0, frameV4("TIT2", payload));
    const Bytes file = readFile(name);
    ASSERT_EQ(file.size(), expectedTag.size() + audio.size());
    EXPECT_EQ(slice(file, 0, expectedTag.size()), expectedTag);
    EXPECT_TRUE(slice(file, expectedTag.size(), audio.size()) == audio);
}

// The sizes sit one below, at and one above 16384 bytes, where a move in blocks of that size could
// go wrong by one; 3 << 20 would take many such blocks.
INSTANTIATE_TEST_SUITE_P(
    BehindSizes, SaveMovesData,
    ::testing::Values(MoveCase{16383, true, false}, MoveCase{16384, true, false},
                      MoveCase{16385, true, false}, MoveCase{3 << 20, true, false},
                      MoveCase{16383, false, false}, MoveCase{16384, false, false},
                      MoveCase{16385, false, false}, MoveCase{3 << 20, false, false},
                      MoveCase{16383, true, true}, MoveCase{16385, false, true},
                      MoveCase{3 << 20, true, true}, MoveCase{3 << 20, false, true},
                      MoveCase{10, true, false}, MoveCase{10, true, true}),
    [](const auto& param) {
        // Yields names such as 16383_grow_inplace. GoogleTest needs them unique, so each field of
        // the case has to go in.
        return std::to_string(param.param.behind) + (param.param.grow ? "_grow" : "_shrink") +
               (param.param.safe ? "_safe" : "_inplace");
    });

TEST(Save, ShrinkingTagWithNothingBehindTruncates) {
    TempDir dir;
    const std::string name = dir.path("db");
    writeFile(name, tag(3, 0, frameV3("AAAA", noise(5000)) + frameV3("BBBB", text("b"))));
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(name, 0), 0x0000);
    // Removes AAAA, which takes the tag from 5031 to 21 bytes. If the end were not cut off,
    // remains of the old tag would follow the new one.
    tag.FrameIndex.DeleteFrame(1);
    tag.PaddingMode = 0;
    tag.PaddingSize = 0;
    ASSERT_EQ(tag.SaveToFile(name, 255, 255, -1), 0x0000);
    EXPECT_EQ(readFile(name), ravlo::test::tag(3, 0, frameV3("BBBB", text("b"))));
}

TEST(Save, PaddingModes) {
    struct Case {
        const char* name;
        std::uint8_t mode;
        // Re-padding rounds the file size up to a multiple of this: for 16, 10125 bytes become
        // 10128, hence a padding of 3.
        std::uint32_t block;
        // Matters to mode 1: with 400 bytes of room left, 100 keeps the room and 4096 re-pads.
        // Mode 0 ignores it even at 4096, and mode 2 re-pads even at 0.
        std::uint32_t threshold;
        std::uint32_t padding; // expected PaddingSize after the second save
    };
    // First save: 10000 audio bytes, tag of 25 bytes + 500 padding, so the
    // file (10525 bytes) is off the block and keeping the room differs from
    // re-padding. Second save grows the frame by 100 bytes, so it still fits:
    // keeping the room leaves 500 - 100 bytes, re-padding to the block
    // 12288 - 10000 - 125.
    const Case cases[] = {
        {"mode 1 with threshold >= block re-pads", 1, 4096, 4096, 2163},
        {"mode 1 with a low threshold keeps the room", 1, 4096, 100, 400},
        {"mode 2 always re-pads", 2, 4096, 0, 2163},
        {"mode 0 keeps the padding size", 0, 4096, 4096, 500},
        {"block 0 gives no padding", 2, 0, 0, 0},
        {"small block", 2, 16, 16, 3},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string name = dir.path("pad.mp3");
        writeFile(name, noise(10000));
        Tid3v2tag tag;
        addFrame(tag, "TEST", text("12345"));
        tag.PaddingMode = 0;
        tag.PaddingSize = 500;
        ASSERT_EQ(tag.SaveToFile(name, 3, 0, 0), 0x0000);
        ASSERT_EQ(readFile(name).size(), 10525u);
        tag.PaddingMode = c.mode;
        tag.PaddingBlock = c.block;
        tag.PaddingThreshold = c.threshold;
        setHeld(tag, 1, text("12345") + repeat('x', 100));
        ASSERT_EQ(tag.SaveToFile("=", 255, 255, -1), 0x0000) << c.name;
        EXPECT_EQ(tag.PaddingSize, c.padding) << c.name;
        // Audio, tag header, frame header, content and padding. Mode 0 thus lets the file grow to
        // 10625, while keeping the room leaves it at 10525.
        EXPECT_EQ(readFile(name).size(), 10000 + 10 + 10 + 105 + c.padding) << c.name;
    }
}

// A tag goes in front only of files whose readers skip it, and never in front
// of a tag that other readers find behind some junk: anywhere in the first
// 64 KB, and further on up to the first audio frame (TagLib reads a tag
// behind 1 MB of zeros, and none behind a frame).
TEST(Save, NewTagOnlyInFrontOfFilesThatTakeOne) {
    TempDir dir;
    const Bytes audio = noise(3000, 5);
    const Bytes laterTag = tag(3, 0, frameV3("TIT2", text("\x03title")) + repeat(0, 20));
    // The zero-filled cases mark out the search. 200000 zeros hold no audio frame, so the tag
    // behind them is still found; a frame header right after 65536 zeros ends the search before
    // the tag; and a tag that starts at 1 MiB is no longer looked for.
    const struct {
        const char* name;
        Bytes bytes;
        std::uint16_t result;
    } cases[] = {
        {"M4A", Bytes{0, 0, 0, 0x20} + text("ftypM4A ") + audio, idrNoLeadingTag},
        {"Ogg", text("OggS") + audio, idrNoLeadingTag},
        {"WAVE", text("RIFF") + be32(3000) + text("WAVE") + audio, idrNoLeadingTag},
        {"AIFF", text("FORM") + be32(3000) + text("AIFF") + audio, idrNoLeadingTag},
        {"Matroska", Bytes{0x1A, 0x45, 0xDF, 0xA3} + audio, idrNoLeadingTag},
        {"tag behind junk", repeat(0x00, 2047) + laterTag + audio, idrTagFurtherIn},
        {"tag 60 KB in", noise(60000, 9) + laterTag + audio, idrTagFurtherIn},
        {"FLAC", text("fLaC") + audio, idrOK},
        {"MPEG audio", audio, idrOK},
        {"tag 200 KB in, behind zeros", repeat(0x00, 200000) + laterTag + audio, idrTagFurtherIn},
        {"tag behind the first audio frame past 64 KB",
         repeat(0x00, 65536) + Bytes{0xFF, 0xFB, 0x90, 0x64} + repeat(0x00, 400) + laterTag, idrOK},
        {"tag past the first MiB", repeat(0x00, 1 << 20) + laterTag, idrOK},
    };
    for (const auto& c : cases) {
        const std::string name = dir.path(c.name);
        writeFile(name, c.bytes);
        Tid3v2tag t;
        addFrame(t, "TEST", text("x"));
        EXPECT_EQ(t.SaveToFile(name, 3, 0, 0), c.result) << c.name;
        const Bytes after = readFile(name);
        if (c.result != idrOK) {
            EXPECT_EQ(after, c.bytes) << c.name;
        } else {
            // Fatal on purpose: the subtraction below is unsigned and would wrap if the file had
            // shrunk.
            ASSERT_GE(after.size(), c.bytes.size()) << c.name;
            EXPECT_EQ(slice(after, after.size() - c.bytes.size(), c.bytes.size()), c.bytes)
                << c.name;
        }
    }
}
