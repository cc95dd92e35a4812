// SPDX-License-Identifier: MIT
//
// Saving: the bytes written for each form a frame or the tag can take.

#include "TestUtil.h"
#include "platform/io/Files.h"
#include "tags/id3v2.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace ravlo::test;

namespace {

// Saves tags with SaveToFile and checks the file byte by byte against one put together by hand, or
// loads it into a second Tid3v2tag and compares the frames. Frames count from 1 and carry two sets
// of flags: SetFrameFlags declares the form wanted in the file, SetDataFlags states the form the
// held data already has. Saving has to reconcile the two before it writes. The CRC-32 expected in
// extended headers is computed here directly with zlib.
std::uint32_t crcOf(const Bytes& b) {
    return static_cast<std::uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}

} // namespace

TEST(Save, CompressionFollowsTheDeclaration) {
    TempDir dir;
    const Bytes plain = repeat('a', 1000) + noise(100);
    for (std::uint8_t version : {3, 4}) {
        const std::string name = dir.path("c" + std::to_string(version));
        // With an empty file there is no audio, so the result is the tag alone and the first frame
        // starts at offset 10, right behind the tag header.
        writeFile(name, {});
        Tid3v2tag tag;
        tag.PaddingMode = 0;
        const std::uint32_t declared = addFrame(tag, "SESC", plain);
        // Only the declaration changes here and the held data stays plain, so the compressing is
        // left to the save.
        tag.FrameIndex.SetFrameFlags(declared, 2, ffCompression);
        const std::uint32_t held = addFrame(tag, "PLAI", plain);
        ASSERT_EQ(tag.FrameIndex.CompressFrame(held, 3), tfOK); // held compressed, not declared
        ASSERT_EQ(tag.SaveToFile(name, version, 0, 0), 0x0000);
        // The save leaves the held frames in the form it wrote: frame 1 is now compressed and
        // frame 2 expanded again. The length indicator was added to the declaration of frame 1,
        // for version 3 as well.
        EXPECT_TRUE(tag.FrameIndex.IsCompressed(1));
        EXPECT_EQ(tag.FrameIndex.GetFrameFlags(1, 2), ffCompression | ffDataLengthIndicator);
        EXPECT_FALSE(tag.FrameIndex.IsCompressed(2));

        const Bytes file = readFile(name);
        // The local variable held hides the helper of that name, hence the full qualification.
        // Taking the packed bytes from the tag keeps the test independent of the exact compressor
        // output.
        const Bytes packed = ravlo::test::held(tag, 1);
        // The plain size, 1000 + 100 = 1100, goes in front of the packed data: as 00 00 04 4C in
        // version 3, and as 00 00 08 4C in version 4, where each byte carries 7 bits. The version
        // 4 flags 0x09 are compression 0x08 plus length indicator 0x01.
        const Bytes frame1 = version == 3 ? frameV3("SESC", be32(1100) + packed, 0, 0x80)
                                          : frameV4("SESC", syncsafe(1100) + packed, 0, 0x09);
        EXPECT_EQ(slice(file, 10, frame1.size()), frame1) << int(version);
        const Bytes frame2 = version == 3 ? frameV3("PLAI", plain) : frameV4("PLAI", plain);
        EXPECT_EQ(slice(file, 10 + frame1.size(), frame2.size()), frame2);
        // A second save performs no transforms and writes the same bytes.
        ASSERT_EQ(tag.SaveToFile(name, version, 0, 0), 0x0000);
        EXPECT_EQ(readFile(name), file);
    }
}

TEST(Save, FlagConflicts) {
    // The flags use the version 4 bit values in version 3 rows too: 0x40 grouping, 0x04
    // encryption, 0x01 length indicator. declared goes to the frame flags and form to the data
    // flags; declaredAfter is what the frame flags must hold after the save.
    struct Case {
        const char* name;
        std::uint8_t version;
        std::uint8_t declared;
        std::uint8_t form;
        bool drop;
        std::uint16_t result;
        std::uint8_t declaredAfter;
    };
    // Dropping makes the declaration follow the data, which can also set a flag: declared 0x00
    // over form 0x04 becomes 0x04. A length indicator over encrypted data conflicts because no
    // length was set and the plain size cannot be counted from encrypted bytes; over plain data it
    // can be, so that row succeeds without a warning.
    const Case cases[] = {
        {"encrypted data, flag cleared", 3, 0x00, 0x04, false, 0xC000, 0x00},
        {"encrypted data, flag cleared, dropping", 3, 0x00, 0x04, true, 0x0008, 0x04},
        {"encryption declared over plain data", 4, 0x04, 0x00, true, 0x0008, 0x00},
        {"grouping declared over ungrouped data", 3, 0x40, 0x00, false, 0xC100, 0x40},
        {"grouping declared, dropping", 4, 0x40, 0x00, true, 0x0008, 0x00},
        {"length indicator over encrypted data", 4, 0x05, 0x04, false, 0xC200, 0x05},
        {"length indicator over encrypted data, dropping", 4, 0x05, 0x04, true, 0x0008, 0x04},
        {"length indicator over plain data is filled in", 4, 0x01, 0x00, false, 0x0000, 0x01},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string name = dir.path("f.mp3");
        writeFile(name, text("audio"));
        Tid3v2tag tag;
        tag.DropUnsupportedFlags = c.drop;
        addFrame(tag, "TEST", text("secret"));
        tag.FrameIndex.SetFrameFlags(1, 2, c.declared);
        tag.FrameIndex.SetDataFlags(1, 2, c.form);
        EXPECT_EQ(tag.SaveToFile(name, c.version, 0, 0), c.result) << c.name;
        EXPECT_EQ(tag.FrameIndex.GetFrameFlags(1, 2), c.declaredAfter) << c.name;
        // 0x0008 is a success with a warning, so the file was written and is loaded back. A
        // refused save must leave the file as it was, and the table expects the declared flags
        // unchanged in those rows.
        if (!idSucceeded(c.result)) {
            EXPECT_EQ(readFile(name), text("audio")) << c.name;
        } else {
            Tid3v2tag back;
            ASSERT_EQ(back.LoadFromFile(name, 0), 0x0000) << c.name;
            EXPECT_EQ(back.FrameIndex.GetFrameFlags(1, 2), c.declaredAfter) << c.name;
            // The bytes that flags place in front of the data, such as the encryption method or
            // the length, are not part of the held data.
            EXPECT_EQ(held(back, 1), text("secret")) << c.name;
        }
    }
}

TEST(Save, Version3UnsynchronisedHeaderTakesTheDataIntoAccount) {
    TempDir dir;
    const std::string name = dir.path("u.mp3");
    writeFile(name, {});
    Tid3v2tag tag;
    tag.PaddingMode = 0;
    tag.SetUnsynchronisation(true);
    // Grouped frame whose group byte (the header's last) is 0xFF and whose
    // data starts with 0xE0.
    const Bytes data{0xE0, 0x41, 0xFF, 0x00};
    addFrame(tag, "GRPD", data);
    // Declaration and data form are set together; grouping declared over ungrouped data would be
    // refused with 0xC100, as in FlagConflicts.
    tag.FrameIndex.SetFrameFlags(1, 2, ffGroupingIdentity);
    tag.FrameIndex.SetDataFlags(1, 2, ffGroupingIdentity);
    tag.FrameIndex.SetGroupID(1, 0xFF);
    ASSERT_EQ(tag.SaveToFile(name, 3, 0, 0), 0x0000);
    // Size field: 4 data bytes + 1 group byte, no guard bytes counted.
    const Bytes header = text("GRPD") + be32(5) + Bytes{0x00, 0x20, 0xFF, 0x00};
    // Two guards are expected. The group byte FF meets the E0 that starts the data, so a 00 goes
    // between them, written here as the last byte of header; the data's own FF 00 becomes FF 00
    // 00. The 15 bytes of the frame thus take 17 in the file.
    const Bytes body = header + Bytes{0xE0, 0x41, 0xFF, 0x00, 0x00};
    EXPECT_EQ(readFile(name), ravlo::test::tag(3, 0x80, body));

    Tid3v2tag back;
    ASSERT_EQ(back.LoadFromFile(name, 0), 0x0000);
    EXPECT_EQ(held(back, 1), data);
    EXPECT_EQ(back.FrameIndex.GetGroupID(1), 0xFF);
}

TEST(Save, Version3ExtendedHeaderWithCrc) {
    TempDir dir;
    const std::string name = dir.path("crc3.mp3");
    writeFile(name, {});
    Tid3v2tag tag;
    tag.PaddingMode = 0;
    // In padding mode 0 this number is written as it stands: seven zero bytes follow the frames.
    tag.PaddingSize = 7;
    tag.SetCRCPresent(true);
    addFrame(tag, "TIT2", text("title"));
    addFrame(tag, "TPE1", text("artist"));
    ASSERT_EQ(tag.SaveToFile(name, 3, 0, 0), 0x0000);
    const Bytes frames = frameV3("TIT2", text("title")) + frameV3("TPE1", text("artist"));
    // The size 0x0A leaves out its own four bytes: 2 for flags, 4 for the padding size and 4 for
    // the CRC. In version 3 the CRC covers the frames without the padding.
    const Bytes ext = Bytes{0, 0, 0, 0x0A, 0x80, 0x00} + be32(7) + be32(crcOf(frames));
    EXPECT_EQ(readFile(name), ravlo::test::tag(3, 0x40, ext + frames + repeat(0, 7)));
    EXPECT_EQ(tag.CRC32, crcOf(frames));
    Tid3v2tag back;
    ASSERT_EQ(back.LoadFromFile(name, 0), 0x0000);
    EXPECT_EQ(back.CRC32, crcOf(frames));
    EXPECT_EQ(back.PaddingSize, 7u);
}

TEST(Save, Version4ExtendedHeaderEntriesAndCrcOverPadding) {
    TempDir dir;
    const std::string name = dir.path("crc4.mp3");
    writeFile(name, {});
    Tid3v2tag tag;
    tag.PaddingMode = 0;
    tag.PaddingSize = 5;
    tag.SetCRCPresent(true);
    tag.SetTagIsUpdate(true);
    tag.SetTagRestrictions(true);
    tag.Restrictions = 0x42;
    addFrame(tag, "ABCD", text("xyz"));
    // The length indicator is declared but is missing from the data flags below, because the
    // length is supplied separately by SetDataLength. Without it, encrypted data would run into
    // the 0xC200 conflict.
    tag.FrameIndex.SetFrameFlags(1, 2, ffGroupingIdentity | ffEncryption | ffDataLengthIndicator);
    tag.FrameIndex.SetDataFlags(1, 2, ffGroupingIdentity | ffEncryption);
    tag.FrameIndex.SetGroupID(1, 0x77);
    tag.FrameIndex.SetEncryptionMethod(1, 0x88);
    tag.FrameIndex.SetDataLength(1, 300);
    ASSERT_EQ(tag.SaveToFile(name, 4, 0, 0), 0x0000);
    // The extra bytes follow a fixed order: group, encryption method, then length. 300 is stored
    // as 00 00 02 2C and need not match the three stored bytes, as it describes the data before
    // encryption.
    const Bytes frame = frameV4("ABCD", Bytes{0x77, 0x88} + syncsafe(300) + text("xyz"), 0, 0x45);
    const std::uint32_t crc = crcOf(frame + repeat(0, 5));
    // The 32-bit CRC is spread over five bytes of 7 bits, so the first holds only the top 4 bits:
    // FFFFFFFF would become 0F 7F 7F 7F 7F.
    const Bytes crc35{std::uint8_t(crc >> 28), std::uint8_t((crc >> 21) & 0x7F),
                      std::uint8_t((crc >> 14) & 0x7F), std::uint8_t((crc >> 7) & 0x7F),
                      std::uint8_t(crc & 0x7F)};
    // Unlike in version 3, the size counts its own field: 4 + 1 flag-byte count + 1 flags + 1
    // empty update entry + 6 for the CRC entry + 2 for the restrictions entry = 15. Each entry
    // starts with its data length, and the entries follow the order of the flag bits in 0x70.
    const Bytes ext = syncsafe(15) + Bytes{0x01, 0x70, 0x00, 0x05} + crc35 + Bytes{0x01, 0x42};
    EXPECT_EQ(readFile(name), ravlo::test::tag(4, 0x40, ext + frame + repeat(0, 5)));
    Tid3v2tag back;
    ASSERT_EQ(back.LoadFromFile(name, 0), 0x0000);
    EXPECT_EQ(back.CRC32, crc);
    EXPECT_EQ(back.Restrictions, 0x42);
    EXPECT_EQ(back.ExtendedFlags, 0x70);
}

TEST(Save, RoundTripsThroughEveryForm) {
    // Frames in every form, saved as 3 and 4, with and without tag-wide
    // unsynchronisation and CRC, load back with the same plain data.
    const Bytes payloads[] = {text("plain"), repeat(0xFF, 300), noise(20000, 4),
                              Bytes{0xFF, 0xE0, 0xFF, 0x00}, Bytes{0x41, 0xFF}};
    for (std::uint8_t version : {3, 4}) {
        // Bit 0 of variant turns on unsynchronisation and bit 1 the CRC, so variant 3 has both.
        for (int variant = 0; variant < 4; ++variant) {
            TempDir dir;
            const std::string name = dir.path("rt.mp3");
            const Bytes audio = noise(3000, 77);
            writeFile(name, audio);
            Tid3v2tag tag;
            tag.SetUnsynchronisation(variant & 1);
            tag.SetCRCPresent(variant & 2);
            for (std::size_t i = 0; i < std::size(payloads); ++i) {
                const std::uint32_t index = addFrame(tag, "FRM" + std::to_string(i), payloads[i]);
                if (i % 2 == 1) {
                    tag.FrameIndex.SetFrameFlags(index, 2, ffCompression);
                }
            }
            ASSERT_EQ(tag.SaveToFile(name, version, 0, 0), 0x0000);
            Tid3v2tag back;
            const std::uint16_t loaded = back.LoadFromFile(name, 0);
            // Below 256 the high byte is zero, so warnings are accepted here but failures are not.
            ASSERT_LT(loaded, 256) << int(version) << "/" << variant;
            ASSERT_EQ(back.FrameIndex.FrameCount, std::size(payloads));
            for (std::uint32_t i = 1; i <= back.FrameIndex.FrameCount; ++i) {
                // Unsynchronisation is undone first because it lies over the compressed bytes;
                // guards left in place would corrupt the zlib stream.
                if (back.FrameIndex.IsUnsynchronised(i)) {
                    back.FrameIndex.RemoveUnsynchronisation(i);
                }
                if (back.FrameIndex.IsCompressed(i)) {
                    ASSERT_EQ(back.FrameIndex.DecompressFrame(i), tfOK);
                }
                EXPECT_EQ(held(back, i), payloads[i - 1]) << int(version) << "/" << variant;
            }
            const Bytes file = readFile(name);
            ASSERT_EQ(file.size(), 10 + back.TagSize + audio.size());
            EXPECT_EQ(slice(file, 10 + back.TagSize, audio.size()), audio);
            // Padding brings the file to a multiple of the block. Only the
            // guards a version 3 unsynchronised extended header gains after
            // the padding was chosen (in its padding-size and CRC fields)
            // stand beyond it.
            std::size_t lateGuards = 0;
            if (version == 3 && tag.GetUnsynchronisation() && tag.GetExtendedHeader()) {
                // Joining both fields lets the loop also test the last padding-size byte against
                // the first CRC byte. FF followed by 00 or by E0 and above costs one guard. The
                // last CRC byte needs no check, since the frame ID behind it starts with F, which
                // is 0x46.
                const Bytes fields = be32(tag.PaddingSize) + be32(tag.CRC32);
                for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
                    lateGuards +=
                        fields[i] == 0xFF && (fields[i + 1] == 0 || fields[i + 1] >= 0xE0);
                }
            }
            // The padding mode was left at its default here, and the size that is rounded includes
            // the audio, not just the tag.
            EXPECT_EQ((file.size() - lateGuards) % 4096, 0u) << int(version) << "/" << variant;
        }
    }
}

TEST(Save, ProgressStagesAreReported) {
    // The safe path writes the new tag before it copies the audio behind it;
    // in place the audio moves first to make room.
    for (const bool safe : {true, false}) {
        SCOPED_TRACE(safe ? "safe" : "in place");
        TempDir dir;
        const std::string name = dir.path("p.mp3");
        // The file starts without a tag, so the audio has to move in both modes to make room.
        writeFile(name, noise(50000));
        Tid3v2tag tag;
        tag.SafeSave = safe;
        struct Seen {
            std::vector<std::string> texts;
            int last = -1;
            bool rising = true;
        } seen;
        // A lambda without captures converts to a plain function pointer, so its state travels
        // through the context pointer, and seen must outlive the save. Repeated reports of a stage
        // are recorded once.
        tag.OnProgress = {[](void* context, std::uint8_t progress, const char* text) {
                              auto& s = *static_cast<Seen*>(context);
                              if (std::find(s.texts.begin(), s.texts.end(), text) ==
                                  s.texts.end()) {
                                  s.texts.emplace_back(text);
                              }
                              // Starting last at -1 lets a first report of 0 pass, and equal
                              // values in a row still count as rising.
                              s.rising = s.rising && progress >= s.last;
                              s.last = progress;
                          },
                          &seen};
        // The declared compression and the CRC are there to bring out their two stages; the
        // expected list names both.
        addFrame(tag, "SESC", repeat('a', 1000));
        tag.FrameIndex.SetFrameFlags(1, 2, ffCompression);
        tag.SetCRCPresent(true);
        ASSERT_EQ(tag.SaveToFile(name, 3, 0, 0), 0x0000);
        const std::vector<std::string> moveThenWrite{"Re-positioning audio data",
                                                     "Writing new tag"};
        const std::vector<std::string> writeThenMove{"Writing new tag",
                                                     "Re-positioning audio data"};
        std::vector<std::string> expected{"Preparing tag", "Applying compression",
                                          "Calculating CRC-32"};
        for (const auto& stage : safe ? writeThenMove : moveThenWrite) {
            expected.push_back(stage);
        }
        expected.emplace_back("Save Complete");
        EXPECT_EQ(seen.texts, expected); // each stage in order of its first report
        EXPECT_TRUE(seen.rising);
        EXPECT_EQ(seen.last, 100);
    }
}

TEST(Save, FooterOfTheOldTagIsReplacedToo) {
    TempDir dir;
    const std::string name = dir.path("footer.mp3");
    const Bytes body = frameV4("TIT2", text("x"));
    // The footer repeats the header's fields under the reversed mark 3DI, and its 10 bytes are not
    // counted in the tag size.
    const Bytes footer =
        text("3DI") + Bytes{4, 0, 0x10} + syncsafe(static_cast<std::uint32_t>(body.size()));
    const Bytes audio = noise(1000);
    writeFile(name, tag(4, 0x10, body) + footer + audio);
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(name, 0), 0x0000);
    tag.PaddingMode = 0;
    ASSERT_TRUE(tag.GetFooterPresent());
    // The flag is not cleared by hand: the save must not declare a footer
    // it does not write.
    ASSERT_EQ(tag.SaveToFile("=", 255, 255, -1), 0x0000);
    // The audio must follow the new tag at once; old footer bytes left behind would show up
    // between them.
    EXPECT_EQ(readFile(name), ravlo::test::tag(4, 0, body) + audio);
    EXPECT_FALSE(tag.GetFooterPresent());
    Tid3v2tag back;
    ASSERT_EQ(back.LoadFromFile(name, 0), 0x0000);
    EXPECT_FALSE(back.GetFooterPresent());
}

TEST(Save, HeldFormsRoundTripToEitherVersion) {
    // A version 4 tag holds its first frame in one of the forms a file can
    // give it, followed by another frame. Whatever version it is saved as,
    // loading the file gives back both frames with the same plain data, and
    // the loaded tag can be saved again.
    struct Case {
        const char* name;
        std::uint8_t format; // version 4 format flags of the first frame
        Bytes stored;        // the frame's data as the file holds it
        Bytes plain;         // what it means
    };
    const Bytes sentence = repeat('a', 300) + noise(50, 5);
    // compressBound gives the largest size the output can need; compress2 then sets n to the size
    // used, and the buffer is cut to that.
    const Bytes packed = [&] {
        Bytes out(compressBound(static_cast<uLong>(sentence.size())));
        uLongf n = static_cast<uLongf>(out.size());
        compress2(out.data(), &n, sentence.data(), static_cast<uLong>(sentence.size()), 9);
        out.resize(n);
        return out;
    }();
    // In the rows with 0x02, a 00 behind FF counts as a guard only if 00, a byte from E0 up or the
    // end of the data follows. So 41 FF 00 00 means 41 FF 00, and in FF 00 41 FF 00 E1 the first
    // 00 stays while the second goes. The length 350 in the compressed row is 300 + 50, the size
    // of sentence.
    const Case cases[] = {
        {"plain", 0x00, text("plain data"), text("plain data")},
        {"plain ending in FF", 0x00, Bytes{0x41, 0xFF}, Bytes{0x41, 0xFF}},
        {"compressed with length", 0x09, syncsafe(350) + packed, sentence},
        {"compressed without length", 0x08, packed, sentence},
        {"unsynchronised, ends in FF", 0x02, Bytes{0x41, 0xFF}, Bytes{0x41, 0xFF}},
        {"unsynchronised, ends in FF 00", 0x02, Bytes{0x41, 0xFF, 0x00}, Bytes{0x41, 0xFF}},
        {"unsynchronised, ends in FF 00 00", 0x02, Bytes{0x41, 0xFF, 0x00, 0x00},
         Bytes{0x41, 0xFF, 0x00}},
        {"unsynchronised, ends in FF E0", 0x02, Bytes{0x41, 0xFF, 0xE0}, Bytes{0x41, 0xFF, 0xE0}},
        {"unsynchronised, unguarded FF 00 inside", 0x02, Bytes{0xFF, 0x00, 0x41, 0xFF, 0x00, 0xE1},
         Bytes{0xFF, 0x00, 0x41, 0xFF, 0xE1}},
    };
    // A wrong stored size for the first frame would shift this one, so finding it intact also
    // proves where the first one ends.
    const Bytes next = text("next frame");
    // A failed assertion ends one case, not the table.
    const auto check = [&](const Case& c, std::uint8_t version) {
        TempDir dir;
        const std::string name = dir.path("held.mp3");
        const Bytes audio = noise(2000, 9);
        writeFile(name, tag(4, 0,
                            frameV4("HELD", c.stored, 0, c.format) + frameV4("NEXT", next) +
                                repeat(0, 16)) +
                            audio);
        Tid3v2tag tag;
        ASSERT_EQ(tag.LoadFromFile(name, 0), 0x0000);
        ASSERT_EQ(tag.SaveToFile(name, version, 0, 0), 0x0000);

        // The first pass reads the file saved in the requested version, the second the one that
        // the save at the end of the first pass wrote.
        for (int pass = 0; pass < 2; ++pass) {
            Tid3v2tag back;
            ASSERT_EQ(back.LoadFromFile(name, 0), 0x0000) << "pass " << pass;
            ASSERT_EQ(back.FrameIndex.FrameCount, 2u);
            EXPECT_EQ(back.FrameIndex.GetFrameID(2), "NEXT");
            for (std::uint32_t i = 1; i <= 2; ++i) {
                if (back.FrameIndex.IsUnsynchronised(i)) {
                    ASSERT_EQ(back.FrameIndex.RemoveUnsynchronisation(i), tfOK);
                }
                if (back.FrameIndex.IsCompressed(i)) {
                    // tfOK also proves the recorded plain size.
                    ASSERT_EQ(back.FrameIndex.DecompressFrame(i), tfOK);
                }
            }
            EXPECT_EQ(held(back, 1), c.plain) << "pass " << pass;
            EXPECT_EQ(held(back, 2), next) << "pass " << pass;
            const Bytes file = readFile(name);
            // Measured from the end, because the tag in front can change size between versions.
            EXPECT_EQ(slice(file, file.size() - audio.size(), audio.size()), audio);
            // The loaded tag saves again, and that file loads the same.
            ASSERT_EQ(tag.SaveToFile("=", 255, 255, -1), 0x0000) << "pass " << pass;
        }
    };
    for (const auto& c : cases) {
        for (const std::uint8_t version : {3, 4}) {
            // Names the case in failure messages, since the assertions sit in a lambda shared by
            // the whole table.
            SCOPED_TRACE(std::string(c.name) + ", saved as version " + std::to_string(version));
            check(c, version);
        }
    }
}
