// SPDX-License-Identifier: MIT
//
// The frame list, its accessors and the frame data copies.

#include "TestUtil.h"
#include "tags/id3v2.h"

#include <gtest/gtest.h>

using namespace ravlo::test;

TEST(FrameIndex, NewTagDefaults) {
    Tid3v2tag tag;
    EXPECT_EQ(tag.MajorVersion, 3);
    EXPECT_TRUE(tag.Loaded);
    EXPECT_TRUE(tag.AcceptAnyRevision);
    EXPECT_TRUE(tag.TidyFrames);
    EXPECT_FALSE(tag.DropUnsupportedFlags);
    EXPECT_TRUE(tag.SafeSave);
    EXPECT_EQ(tag.CompressionLevel, 2);
    EXPECT_EQ(tag.PaddingMode, 1);
    EXPECT_EQ(tag.PaddingBlock, 4096u);
    EXPECT_EQ(tag.PaddingThreshold, 4096u);
    EXPECT_EQ(tag.FrameIndex.FrameCount, 0u);
    EXPECT_TRUE(tag.ProgressText.empty());
}

TEST(FrameIndex, AddFrameAcceptsOnlyFourCharacterIdentifiers) {
    struct Case {
        const char* id;
        const char* stored; // nullptr: refused
    };
    // Lower case is stored as upper case and digits are allowed. The last entry is four bytes
    // long, so it is refused for its non-ASCII byte and not for its length.
    const Case cases[] = {{"TIT2", "TIT2"},    {"tit2", "TIT2"}, {"Ab9z", "AB9Z"},
                          {"0000", "0000"},    {"TIT", nullptr}, {"TIT22", nullptr},
                          {"TI-2", nullptr},   {"", nullptr},    {"TI 2", nullptr},
                          {"T\xC4T2", nullptr}};
    for (const auto& c : cases) {
        Tid3v2tag tag;
        const std::uint32_t index = tag.FrameIndex.AddFrame(c.id);
        if (c.stored == nullptr) {
            // Index 0 is free to mean refusal because the first frame added gets index 1.
            EXPECT_EQ(index, 0u) << c.id;
            EXPECT_EQ(tag.FrameIndex.FrameCount, 0u) << c.id;
        } else {
            ASSERT_EQ(index, 1u) << c.id;
            EXPECT_EQ(tag.FrameIndex.GetFrameID(1), c.stored);
            EXPECT_EQ(tag.FrameIndex.GetFrameSize(1), 0);
        }
    }
}

TEST(FrameIndex, DuplicatesAppendAndDeleteShifts) {
    Tid3v2tag tag;
    TFrameIndex& f = tag.FrameIndex;
    addFrame(tag, "AAAA", {1});
    addFrame(tag, "BBBB", {2});
    addFrame(tag, "BBBB", {3});
    EXPECT_EQ(f.FrameCount, 3u);
    EXPECT_EQ(f.GetFrameID(2), "BBBB");
    EXPECT_EQ(f.GetFrameID(3), "BBBB");
    EXPECT_FALSE(f.DeleteFrame(0));
    EXPECT_FALSE(f.DeleteFrame(4));
    // Deleting moves the later frames down by one: the frame holding {2} was at index 2 and must
    // now answer at index 1. That is why the rest of the list can be emptied by deleting index 1
    // repeatedly.
    EXPECT_TRUE(f.DeleteFrame(1));
    EXPECT_EQ(f.FrameCount, 2u);
    EXPECT_EQ(held(tag, 1), Bytes{2});
    EXPECT_TRUE(f.DeleteFrame(1));
    EXPECT_TRUE(f.DeleteFrame(1));
    EXPECT_EQ(f.FrameCount, 0u);
    EXPECT_TRUE(f.Frames.empty());
}

TEST(FrameIndex, BadIndexOrFlagByteRaisesRangeError) {
    Tid3v2tag tag;
    TFrameIndex& f = tag.FrameIndex;
    addFrame(tag, "TIT2", {1, 2});
    // Runs a call that must throw ERangeError and checks the message text too, so rewording the
    // message breaks this test. A call that returns normally is recorded as a failure, and the
    // later calls still run.
    const auto expectRange = [](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no range error";
        } catch (const ERangeError& e) {
            EXPECT_STREQ(e.what(), "Array range out of bounds.");
        }
    };
    expectRange([&] { f.GetFrameID(0); });
    expectRange([&] { f.GetFrameSize(2); });
    // The frame index is valid here and the flag byte number is not: only bytes 1 and 2 exist, so
    // 0 and 3 are both range errors.
    expectRange([&] { f.GetFrameFlags(1, 3); });
    expectRange([&] { f.GetFrameFlags(1, 0); });
    expectRange([&] { f.SetDataFlags(1, 3, 0); });
    expectRange([&] { f.GetCompression(2); });
    expectRange([&] { f.IsUnsynchronised(0); });
    expectRange([&] { f.SetGroupID(5, 1); });
    expectRange([&] { f.CompressFrame(2, 3); });
    expectRange([&] { f.RemoveUnsynchronisation(0); });
    // None of the refused calls may have changed the list or the frame's data.
    EXPECT_EQ(f.FrameCount, 1u);
    EXPECT_EQ(held(tag, 1), (Bytes{1, 2}));
}

TEST(FrameIndex, FlagAccessorsReadTheirBits) {
    Tid3v2tag tag;
    TFrameIndex& f = tag.FrameIndex;
    addFrame(tag, "TEST", {1});
    // 0x70 is 0x40, 0x20 and 0x10, one bit for each of the three status flags. 0x4F in byte 2 is
    // 0x40 for grouping, 0x08 for compression, 0x04 for encryption, 0x02 for unsynchronisation and
    // 0x01 for the data length indicator.
    f.SetFrameFlags(1, 1, 0x70);
    f.SetFrameFlags(1, 2, 0x4F);
    EXPECT_TRUE(f.GetTagAlterPreservation(1));
    EXPECT_TRUE(f.GetFileAlterPreservation(1));
    EXPECT_TRUE(f.GetReadOnly(1));
    EXPECT_TRUE(f.GetGroupingIdentity(1));
    EXPECT_TRUE(f.GetCompression(1));
    EXPECT_TRUE(f.GetEncryption(1));
    EXPECT_TRUE(f.GetUnsynchronisation(1));
    EXPECT_TRUE(f.GetDataLengthIndicator(1));
    EXPECT_FALSE(f.IsCompressed(1)); // the held form is separate
    // The data flags say what form the held bytes are in now, while the frame flags say what the
    // frame declares. Code that converts a frame must look at the right set, since either can be
    // set without the other.
    f.SetDataFlags(1, 2, 0x4E);
    EXPECT_TRUE(f.IsGrouped(1) && f.IsCompressed(1) && f.IsEncrypted(1) && f.IsUnsynchronised(1));
    // Setting a flag byte replaces it whole: writing 0x08 over 0x4F clears grouping and encryption
    // instead of adding to them.
    f.SetFrameFlags(1, 2, 0x08);
    EXPECT_FALSE(f.GetGroupingIdentity(1));
    EXPECT_FALSE(f.GetEncryption(1));
}

TEST(Tag, FlagSettersTouchOnlyTheirBit) {
    struct Case {
        // Pointers to members let one loop cover setters that write to two different flag bytes.
        void (Tid3v2tag::*set)(bool);
        std::uint8_t Tid3v2tag::*field;
        std::uint8_t bit;
    };
    const Case cases[] = {{&Tid3v2tag::SetUnsynchronisation, &Tid3v2tag::Flags, 0x80},
                          {&Tid3v2tag::SetExtendedHeader, &Tid3v2tag::Flags, 0x40},
                          {&Tid3v2tag::SetExperimental, &Tid3v2tag::Flags, 0x20},
                          {&Tid3v2tag::SetFooterPresent, &Tid3v2tag::Flags, 0x10},
                          {&Tid3v2tag::SetTagIsUpdate, &Tid3v2tag::ExtendedFlags, 0x40},
                          {&Tid3v2tag::SetCRCPresent, &Tid3v2tag::ExtendedFlags, 0x20},
                          {&Tid3v2tag::SetTagRestrictions, &Tid3v2tag::ExtendedFlags, 0x10}};
    for (const auto& c : cases) {
        Tid3v2tag tag;
        // 0x05 shares no bit with the table, so any change to it shows a setter reaching too far.
        // For bit 0x80 the field must go from 0x05 to 0x85 and back to 0x05.
        tag.*c.field = 0x05;
        (tag.*c.set)(true);
        EXPECT_EQ(tag.*c.field, 0x05 | c.bit);
        (tag.*c.set)(false);
        EXPECT_EQ(tag.*c.field, 0x05);
    }
    Tid3v2tag tag;
    tag.Flags = 0xC0;
    tag.ExtendedFlags = 0x70;
    EXPECT_TRUE(tag.GetUnsynchronisation() && tag.GetExtendedHeader());
    EXPECT_TRUE(tag.GetTagIsUpdate() && tag.GetCRCPresent() && tag.GetTagRestrictions());
}

TEST(FrameData, GetCopiesHeldBytesIntoFileOrMemoryStreamsOnly) {
    Tid3v2tag tag;
    addFrame(tag, "TEST", {1, 2, 3});
    TMemoryStream memory;
    // Two bytes are already in the stream, so the copy must start at the current position: the
    // three frame bytes follow them and the position ends at 5.
    memory.WriteBuffer("xy", 2);
    EXPECT_EQ(tag.GetFrameData(1, memory), fdOK);
    EXPECT_EQ(memory.GetPosition(), 5);
    EXPECT_EQ(Bytes(memory.GetMemory(), memory.GetMemory() + 5), (Bytes{'x', 'y', 1, 2, 3}));
    // The kind of stream is checked before anything is written, so a refused stream stays empty.
    TStringStream other;
    EXPECT_EQ(tag.GetFrameData(1, other), fdBadStream);
    EXPECT_EQ(other.GetSize(), 0);
    EXPECT_EQ(tag.GetFrameData(0, memory), fdBadIndex);
    EXPECT_EQ(tag.GetFrameData(2, memory), fdBadIndex);

    TempDir dir;
    {
        // The inner scope closes the file before it is read back below.
        TFileStream file(dir.path("out"), fmCreate);
        EXPECT_EQ(tag.GetFrameData(1, file), fdOK);
    }
    EXPECT_EQ(readFile(dir.path("out")), (Bytes{1, 2, 3}));
}

TEST(FrameData, SetOverwritesInsertsAndAppends) {
    struct Case {
        const char* name;
        Bytes before;
        Bytes source;
        // A source standing at its end is written whole, and one standing elsewhere gives only the
        // bytes from there on. With {5, 6, 7} at position 1, written over {1, 2, 3} at 0, the
        // result is {6, 7, 3}.
        std::int64_t sourcePosition; // -1: at its end
        // Offset in the frame's data, counted from 0. The size itself is allowed and appends; one
        // past it is fdBadPosition.
        std::uint32_t position;
        // An insert makes room for the source's full size even when fewer bytes are written. With
        // {5, 6, 7} at position 1, inserted into {1, 2} at 1, three bytes of room receive 6 and 7,
        // and the third stays 0: {1, 6, 7, 0, 2}.
        bool insert;
        std::uint8_t result;
        Bytes after;
    };
    const Bytes ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Case cases[] = {
        {"overwrite keeps the tail",
         ten,
         {0xA, 0xB, 0xC, 0xD},
         -1,
         0,
         false,
         fdOK,
         {0xA, 0xB, 0xC, 0xD, 4, 5, 6, 7, 8, 9}},
        {"overwrite grows past end", {1, 2}, {7, 8, 9}, -1, 1, false, fdOK, {1, 7, 8, 9}},
        {"append at size", {1, 2}, {3}, -1, 2, false, fdOK, {1, 2, 3}},
        {"position past size", {1, 2}, {3}, -1, 3, false, fdBadPosition, {1, 2}},
        {"insert in the middle", {1, 2, 3, 4}, {7, 8, 9}, -1, 2, true, fdOK, {1, 2, 7, 8, 9, 3, 4}},
        {"insert at end", {1, 2}, {9}, -1, 2, true, fdOK, {1, 2, 9}},
        {"source at start written whole", {1, 2}, {5, 6}, 0, 0, false, fdOK, {5, 6}},
        {"source in the middle writes the rest",
         {1, 2, 3},
         {5, 6, 7},
         1,
         0,
         false,
         fdOK,
         {6, 7, 3}},
        {"insert from the middle zero-fills the room",
         {1, 2},
         {5, 6, 7},
         1,
         1,
         true,
         fdOK,
         {1, 6, 7, 0, 2}},
        {"empty source", {1, 2}, {}, -1, 1, true, fdOK, {1, 2}},
        // An empty frame holds no memory at all: nothing may be moved or
        // copied through its null pointer (UBSan reports it).
        {"empty source inserted into an empty frame", {}, {}, -1, 0, true, fdOK, {}},
        {"empty source written over an empty frame", {}, {}, -1, 0, false, fdOK, {}},
    };
    for (const auto& c : cases) {
        Tid3v2tag tag;
        addFrame(tag, "TEST", c.before);
        TMemoryStream source;
        source.WriteBuffer(c.source.data(), static_cast<std::int64_t>(c.source.size()));
        // Writing has left the source at its end, so -1 needs no seek.
        if (c.sourcePosition >= 0) {
            source.SetPosition(c.sourcePosition);
        }
        EXPECT_EQ(tag.SetFrameData(1, source, c.position, c.insert), c.result) << c.name;
        // Checked for the refused position as well: the frame must then hold its old bytes.
        EXPECT_EQ(held(tag, 1), c.after) << c.name;
    }
}

TEST(FrameData, InsertIntoLargeFrameKeepsOrder) {
    Tid3v2tag tag;
    const Bytes big = noise(50000);
    addFrame(tag, "TEST", big);
    const Bytes inserted = noise(777, 9);
    TMemoryStream source;
    source.WriteBuffer(inserted.data(), static_cast<std::int64_t>(inserted.size()));
    // The 49900 bytes after offset 100 move up by only 777, so the old and new ranges overlap.
    // Moving them in the wrong order would overwrite bytes not yet moved, which the small cases
    // above might not show.
    ASSERT_EQ(tag.SetFrameData(1, source, 100, true), fdOK);
    Bytes expected(big.begin(), big.begin() + 100);
    expected = expected + inserted + Bytes(big.begin() + 100, big.end());
    EXPECT_EQ(held(tag, 1), expected);
}

TEST(FrameData, SetRefusesDeclaredFormsInOrder) {
    struct Case {
        std::uint8_t declared;
        std::uint32_t index;
        bool memoryStream;
        std::uint8_t result;
    };
    // Several bits are set at once to fix which refusal comes first. 0x0E declares compression,
    // encryption and unsynchronisation and must report compression; 0x06 drops compression and
    // must report unsynchronisation; 0x04 leaves encryption alone. Grouping, 0x40, does not hide
    // the bad stream.
    const Case cases[] = {{0x00, 2, true, fdBadIndex},       {0x0E, 1, true, fdCompressed},
                          {0x06, 1, true, fdUnsynchronised}, {0x04, 1, true, fdEncrypted},
                          {0x40, 1, false, fdBadStream},     {0x00, 0, true, fdBadIndex}};
    for (const auto& c : cases) {
        Tid3v2tag tag;
        addFrame(tag, "TEST", {1, 2});
        tag.FrameIndex.SetFrameFlags(1, 2, c.declared);
        TMemoryStream memory;
        TStringStream text("ab");
        // The cast gives both branches the common type TStream, so the reference binds to the
        // chosen object itself. The local `text` hides the helper of that name only inside this
        // loop.
        TStream& source = c.memoryStream ? static_cast<TStream&>(memory) : text;
        memory.WriteBuffer("ab", 2);
        EXPECT_EQ(tag.SetFrameData(c.index, source, 0, false), c.result);
        EXPECT_EQ(held(tag, 1), (Bytes{1, 2}));
    }
    // Declared compression refuses even once the held data is plain.
    Tid3v2tag tag;
    addFrame(tag, "TEST", text("plain data"));
    ASSERT_EQ(tag.FrameIndex.CompressFrame(1, 3), tfOK);
    // This sets what the frame declares, not the form of its held bytes. Decompressing below makes
    // the data plain but leaves the declaration standing, and the write is refused because of it.
    tag.FrameIndex.SetFrameFlags(1, 2, ffCompression);
    ASSERT_EQ(tag.FrameIndex.DecompressFrame(1), tfOK);
    TMemoryStream source;
    source.WriteBuffer("x", 1);
    EXPECT_EQ(tag.SetFrameData(1, source, 0, false), fdCompressed);
}
