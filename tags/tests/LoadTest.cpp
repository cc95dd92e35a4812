// SPDX-License-Identifier: MIT
//
// Loading hand-made tags: result codes, header values and frames.

#include "TestUtil.h"
#include "tags/id3v2.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>

using namespace ravlo::test;

namespace {

// Builds ID3v2 tags byte by byte, writes them to a temporary folder, loads them with Tid3v2tag and
// compares result codes, frames and header values. The rows of loadCases go through one loop,
// which checks the code, then the frames through expectFrames, then whatever else the row asks
// for. The other tests cover what a refused load leaves behind, bodies longer than the read
// window, the limit on frames, and ProbeTagHeader.
struct Frame {
    std::string id;
    Bytes data;
};

// One row of the table. The frames are compared even when the result is a warning or an error;
// check is for anything beyond them.
struct LoadCase {
    const char* name;
    Bytes file;
    std::uint16_t result;
    std::vector<Frame> frames;
    std::function<void(const Tid3v2tag&)> check = nullptr;
};

std::vector<Frame> framesOf(const Tid3v2tag& tag) {
    std::vector<Frame> out;
    for (std::uint32_t i = 1; i <= tag.FrameIndex.FrameCount; ++i) {
        out.push_back({tag.FrameIndex.GetFrameID(i), held(tag, i)});
    }
    return out;
}

void expectFrames(const Tid3v2tag& tag, const std::vector<Frame>& expected, const char* name) {
    const auto got = framesOf(tag);
    // This ASSERT leaves only the helper: it keeps the loop from indexing past the shorter list,
    // while the calling test carries on with its check.
    ASSERT_EQ(got.size(), expected.size()) << name;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].id, expected[i].id) << name << " frame " << i + 1;
        EXPECT_EQ(got[i].data, expected[i].data) << name << " frame " << i + 1;
    }
}

const Bytes kAudio = text("audio");

std::vector<LoadCase> loadCases() {
    const Bytes f1 = frameV3("TIT2", (Bytes{0} + text("title")));
    const Bytes f1v4 = frameV4("TIT2", (Bytes{0} + text("title")));
    const Frame title{"TIT2", (Bytes{0} + text("title"))};
    // Damage does not always drop the frame it hits. TEND, with size 0, is not listed, whereas
    // TBIG, which claims 5 bytes where 4 are left, is listed without data. In the whole-tag unsync
    // row FF 00 00 FF 00 E1 FF 00 41 loads as FF 00 FF E1 FF 00 41: the zero before 41 stays,
    // because 41 would not have needed a guard.
    return {
        {"no frames, size 0",
         tag(3, 0, {}),
         0x0000,
         {},
         [](const Tid3v2tag& t) { EXPECT_EQ(t.PaddingSize, 0u); }},
        {"size 0 with unsync flag", tag(3, 0x80, {}), 0x0000, {}},
        {"body ends after the last frame",
         tag(3, 0, f1) + kAudio,
         0x0000,
         {title},
         [](const Tid3v2tag& t) {
             EXPECT_EQ(t.PaddingSize, 0u);
             // One frame: 10 bytes of header, a zero and the 5 letters of the title. Neither the
             // tag's own 10-byte header nor the audio behind it counts.
             EXPECT_EQ(t.TagSize, 16u);
             EXPECT_EQ(t.ProgressText, "Load Complete");
             EXPECT_EQ(t.Progress.load(), 100);
         }},
        {"padding found",
         tag(4, 0, f1v4 + repeat(0, 30)),
         0x0000,
         {title},
         [](const Tid3v2tag& t) { EXPECT_EQ(t.PaddingSize, 30u); }},
        {"short padding tail",
         tag(4, 0, f1v4 + repeat(0, 4)),
         0x0000,
         {title},
         [](const Tid3v2tag& t) { EXPECT_EQ(t.PaddingSize, 4u); }},
        {"MP3e ends the frames",
         tag(3, 0, f1 + text("MP3ext") + repeat(0x55, 20)),
         0x0000,
         {title},
         [](const Tid3v2tag& t) { EXPECT_EQ(t.PaddingSize, 26u); }},
        {"lower case identifier",
         tag(3, 0, frameV3("tit2", (Bytes{0} + text("title"))) + repeat(0, 10)),
         0x0000,
         {title}},
        {"body ends with an empty frame", tag(3, 0, f1 + frameV3("TEND", {})), 0xFE00, {title}},
        {"identifier with a zero byte",
         tag(3, 0, f1 + text("TI") + Bytes{0, 0x32} + be32(1) + Bytes{0, 0, 1} + repeat(0, 10)),
         0x2100,
         {title},
         [](const Tid3v2tag& t) {
             // A bad identifier stops the reading but does not undo it: the title before it is
             // kept, and Loaded is true beside a nonzero LoadResult.
             EXPECT_TRUE(t.Loaded);
             EXPECT_EQ(t.LoadResult, 0x2100);
         }},
        {"frame one byte larger than the rest",
         tag(3, 0, f1 + text("TBIG") + be32(5) + Bytes{0, 0} + text("abcd")),
         0xFE00,
         {title, {"TBIG", {}}}},
        {"frame smaller than its additions",
         tag(3, 0, frameV3("SESC", text("ab"), 0, 0x80) + repeat(0, 10)),
         0xFE00,
         {{"SESC", {}}}},
        {"v3 flag conversion",
         tag(3, 0, frameV3("SESC", be32(1000) + text("zz"), 0xE0, 0x80) + repeat(0, 10)),
         0x0000,
         {{"SESC", text("zz")}},
         [](const Tid3v2tag& t) {
             // Version 3 flags are held in the version 4 layout: the status bits move down one
             // place, 0xE0 to 0x70, and compression 0x80 becomes 0x08 plus 0x01 for the data
             // length that comes with it.
             EXPECT_EQ(t.FrameIndex.GetFrameFlags(1, 1), 0x70);
             EXPECT_EQ(t.FrameIndex.GetFrameFlags(1, 2), 0x09);
             EXPECT_EQ(t.FrameIndex.GetDataFlags(1, 2), 0x09);
             EXPECT_EQ(t.FrameIndex.GetDataLength(1), 1000u);
         }},
        {"v3 additions in order",
         tag(3, 0, frameV3("ABCD", be32(9) + Bytes{0x81, 0x82} + text("x"), 0, 0xE0)),
         0x0000,
         {{"ABCD", text("x")}},
         [](const Tid3v2tag& t) {
             // 0xE0 asks for compression, encryption and grouping, which give 0x08 + 0x01, 0x04
             // and 0x40, together 0x4D. The additions follow in that order: 4 bytes of length, the
             // method, the group.
             EXPECT_EQ(t.FrameIndex.GetFrameFlags(1, 2), 0x4D);
             EXPECT_EQ(t.FrameIndex.GetDataLength(1), 9u);
             EXPECT_EQ(t.FrameIndex.GetEncryptionMethod(1), 0x81);
             EXPECT_EQ(t.FrameIndex.GetGroupID(1), 0x82);
         }},
        {"v4 additions in order",
         tag(4, 0, frameV4("ABCD", Bytes{0x82, 0x81} + syncsafe(300) + text("x"), 0x70, 0x4F)),
         0x0000,
         {{"ABCD", text("x")}},
         [](const Tid3v2tag& t) {
             // Version 4 has another order: group, method, then a syncsafe length, where 300 is
             // stored as 00 00 02 2C (2 * 128 + 44). Read in version 3 order, the length would be
             // 82 81 00 00.
             EXPECT_EQ(t.FrameIndex.GetFrameFlags(1, 1), 0x70);
             EXPECT_EQ(t.FrameIndex.GetFrameFlags(1, 2), 0x4F);
             EXPECT_TRUE(t.FrameIndex.IsUnsynchronised(1));
             EXPECT_EQ(t.FrameIndex.GetDataLength(1), 300u);
             EXPECT_EQ(t.FrameIndex.GetEncryptionMethod(1), 0x81);
             EXPECT_EQ(t.FrameIndex.GetGroupID(1), 0x82);
         }},
        {"v3 whole-tag unsynchronisation",
         // The size field counts the 7 bytes left once the guards are gone.
         tag(3, 0x80,
             text("TEST") + be32(7) + Bytes{0, 0} +
                 Bytes{0xFF, 0x00, 0x00, 0xFF, 0x00, 0xE1, 0xFF, 0x00, 0x41} + repeat(0, 10)),
         0x0000,
         {{"TEST", {0xFF, 0x00, 0xFF, 0xE1, 0xFF, 0x00, 0x41}}}},
        {"v3 unsync keeps a last zero of the body",
         tagHeader(3, 0x80, 17) + text("TEST") + be32(7) + Bytes{0, 0} +
             Bytes{1, 2, 3, 4, 5, 0xFF, 0},
         0x0000,
         {{"TEST", {1, 2, 3, 4, 5, 0xFF, 0}}}},
        {"v4 tag unsync flag leaves frame data unsynchronised",
         tag(4, 0x80, frameV4("TEST", {0xFF, 0x00, 0xE0}, 0, 0x02) + repeat(0, 10)),
         0x0000,
         {{"TEST", {0xFF, 0x00, 0xE0}}},
         [](const Tid3v2tag& t) { EXPECT_TRUE(t.FrameIndex.IsUnsynchronised(1)); }},
        {"undefined header flags warn", tag(3, 0x1F, f1), 0x0080, {title}},
        {"v4 undefined header flags warn",
         tag(4, 0x1F, f1v4),
         0x0080,
         {title},
         [](const Tid3v2tag& t) { EXPECT_EQ(t.Flags & 0xF0, 0x10); }},
        {"v3 extended header with CRC consumes 14 bytes",
         tag(3, 0x40, be32(10) + Bytes{0x80, 0} + be32(0) + be32(0xDEADBEEF) + f1),
         0x0000,
         {title},
         [](const Tid3v2tag& t) {
             // The version 3 size leaves out its own 4 bytes: 10 declared means 14 consumed.
             // Skipping only 10 would make the CRC look like the start of a frame.
             EXPECT_EQ(t.CRC32, 0xDEADBEEFu);
             EXPECT_TRUE(t.GetCRCPresent());
             EXPECT_EQ(t.ExtendedHeaderSize, 10u);
         }},
        {"v3 extended header of size 6 with CRC flag consumes 10",
         tag(3, 0x40, be32(6) + Bytes{0x80, 0} + be32(0) + f1),
         0x0000,
         {title},
         [](const Tid3v2tag& t) { EXPECT_EQ(t.CRC32, 0u); }},
        {"v3 extended header undefined flags warn",
         tag(3, 0x40, be32(6) + Bytes{0x81, 0x01} + be32(0) + f1),
         0x0040,
         {title}},
        {"v3 declared padding differs from found",
         tag(3, 0x40, be32(6) + Bytes{0, 0} + be32(100) + f1 + repeat(0, 90)),
         0x0004,
         {title},
         [](const Tid3v2tag& t) { EXPECT_EQ(t.PaddingSize, 100u); }},
        {"v4 extended header with all entries",
         tag(4, 0x40,
             syncsafe(15) + Bytes{0x01, 0x70, 0x00, 0x05} + Bytes{0x0F, 0x7F, 0x7F, 0x7F, 0x7F} +
                 Bytes{0x01, 0x42} + f1v4),
         0x0000,
         {title},
         [](const Tid3v2tag& t) {
             // 0F 7F 7F 7F 7F carries 7 bits a byte: 4 + 4 * 7 = 32 bits, all set.
             EXPECT_EQ(t.CRC32, 0xFFFFFFFFu);
             EXPECT_EQ(t.Restrictions, 0x42);
             EXPECT_EQ(t.ExtendedFlags, 0x70);
             // Unlike in version 3, the size counts itself: 4 size bytes, 1 flag count, 1 flag
             // byte, 1 zero length, 1 + 5 for the CRC and 1 + 1 for the restrictions make 15.
             EXPECT_EQ(t.ExtendedHeaderSize, 15u);
         }},
        {"v4 extended header with two flag bytes warns",
         tag(4, 0x40, syncsafe(7) + Bytes{0x02, 0x00, 0x00} + f1v4),
         0x0040,
         {title}},
        {"v4 extended header of size 5 is corrupt",
         tag(4, 0x40, syncsafe(5) + Bytes{0x01, 0x00} + f1v4),
         0xFE00,
         {}},
        {"v4 CRC entry of length 4 is corrupt",
         tag(4, 0x40, syncsafe(11) + Bytes{0x01, 0x20, 0x04, 1, 2, 3, 4} + f1v4),
         0xFE00,
         {}},
        {"v4 extended header past the body is corrupt",
         tag(4, 0x40, syncsafe(200) + Bytes{0x01, 0x00} + f1v4),
         0xFE00,
         {}},
        {"v4 zero flag bytes is corrupt",
         tag(4, 0x40, syncsafe(6) + Bytes{0x00, 0x00} + f1v4),
         0xFE00,
         {}},
    };
}

} // namespace

TEST(Load, TableOfTags) {
    TempDir dir;
    for (const auto& c : loadCases()) {
        const std::string name = dir.path("case.mp3");
        writeFile(name, c.file);
        Tid3v2tag tag;
        EXPECT_EQ(tag.LoadFromFile(name, 0), c.result) << c.name;
        expectFrames(tag, c.frames, c.name);
        if (c.check) {
            c.check(tag);
        }
    }
}

// Each case first loads a good tag with one KEEP frame into the same object. That frame must
// outlive every refusal, so a caller has to go by the result code, not by the frame list.
TEST(Load, RefusedHeadersLeaveFramesAlone) {
    TempDir dir;
    struct Case {
        const char* name;
        Bytes file;
        std::int64_t offset;
        std::uint16_t result;
        bool loaded; // Loaded afterwards; previous frames stay in every case
    };
    const Bytes good = tag(3, 0, frameV3("TIT2", text("x")));
    // The good tag is 21 bytes long, 10 of header and 11 of frame, so offset 21 is the first with
    // nothing to read. In the last row the header promises 20 bytes and 19 follow.
    const Case cases[] = {
        {"offset at file size", good, static_cast<std::int64_t>(good.size()), 0x0800, true},
        {"negative offset", good, -1, 0x0800, true},
        {"nine bytes", Bytes(good.begin(), good.begin() + 9), 0, 0x1000, false},
        {"size byte with top bit", text("ID3") + Bytes{3, 0, 0, 0, 0, 0x80, 0}, 0, 0x1000, false},
        {"version 0xFF", text("ID3") + Bytes{0xFF, 0, 0, 0, 0, 0, 0}, 0, 0x1000, false},
        {"revision 0xFF", text("ID3") + Bytes{3, 0xFF, 0, 0, 0, 0, 0}, 0, 0x1000, false},
        {"not ID3", text("TAG") + Bytes{3, 0, 0, 0, 0, 0, 0}, 0, 0x1000, false},
        {"version 2", tag(2, 0, frameV3("TIT2", text("x"))), 0, 0x1100, false},
        {"tag one byte past the end", tagHeader(3, 0, 20) + repeat(0, 19), 0, 0x2000, true},
    };
    for (const auto& c : cases) {
        const std::string name = dir.path("refused.mp3");
        writeFile(dir.path("first.mp3"), tag(4, 0x10, frameV4("KEEP", text("kept"))));
        Tid3v2tag tag;
        ASSERT_EQ(tag.LoadFromFile(dir.path("first.mp3"), 0), 0x0000);
        writeFile(name, c.file);
        EXPECT_EQ(tag.LoadFromFile(name, c.offset), c.result) << c.name;
        // Loaded goes false when the header itself is turned down, but stays true for an offset
        // outside the file or a tag longer than the file.
        EXPECT_EQ(tag.Loaded, c.loaded) << c.name;
        ASSERT_EQ(tag.FrameIndex.FrameCount, 1u) << c.name;
        EXPECT_EQ(tag.FrameIndex.GetFrameID(1), "KEEP");
        // Of these refusals only the overlong tag stores its code in LoadResult; the others leave
        // the 0x0000 of the first load, so the returned value is the one to test.
        EXPECT_EQ(tag.LoadResult, c.result == 0x2000 ? 0x2000 : 0x0000) << c.name;
    }
}

TEST(Load, RevisionAcceptance) {
    TempDir dir;
    const std::string name = dir.path("rev.mp3");
    writeFile(name, tagHeader(4, 0, 11, 1) + frameV4("TIT2", text("x")));
    Tid3v2tag strict;
    strict.AcceptAnyRevision = false;
    EXPECT_EQ(strict.LoadFromFile(name, 0), 0x1200);
    EXPECT_FALSE(strict.Loaded);
    // The refused revision is still stored, so a caller can report it.
    EXPECT_EQ(strict.Revision, 1);
    Tid3v2tag lenient;
    EXPECT_EQ(lenient.LoadFromFile(name, 0), 0x0010);
    EXPECT_EQ(lenient.FrameIndex.FrameCount, 1u);
}

TEST(Load, MissingFileAndOffsetTag) {
    TempDir dir;
    Tid3v2tag tag;
    EXPECT_EQ(tag.LoadFromFile(dir.path("missing.mp3"), 0), 0x0100);
    EXPECT_EQ(tag.LoadFromFile(dir.path(""), 0), 0x0100); // a folder
    // A failed open does not clear Loaded, even on a tag that has loaded nothing yet, so Loaded
    // alone does not show that frames were read.
    EXPECT_TRUE(tag.Loaded);
    const std::string name = dir.path("offset.bin");
    writeFile(name, repeat(0x11, 100) + ravlo::test::tag(3, 0, frameV3("TIT2", text("x"))));
    EXPECT_EQ(tag.LoadFromFile(name, 100), 0x0000);
    EXPECT_EQ(tag.TagOffset, 100u);
    EXPECT_EQ(tag.FileName, name);
    EXPECT_EQ(tag.LoadFromFile(name, 0), 0x1000);
    EXPECT_FALSE(tag.Loaded);
}

// A frame costs far more held than read, so a tag holds at most 2^20 of
// them (the database's million entries and its catalogue); one more is
// damage, refused where it is read.
TEST(Load, ATagHoldsAtMostTwoToTheTwentyFrames) {
    constexpr std::size_t kMostFrames = std::size_t(1) << 20;
    TempDir dir;
    const Bytes one = frameV4("PRIV", text("x"));
    for (const std::size_t count : {kMostFrames, kMostFrames + 1}) {
        SCOPED_TRACE(count);
        Bytes body;
        body.reserve(one.size() * count);
        for (std::size_t i = 0; i < count; ++i) {
            body.insert(body.end(), one.begin(), one.end());
        }
        const std::string name = dir.path("many.mp3");
        // At 11 bytes a frame the larger body is 11,534,347 bytes, far below the 2^28 limit of a
        // syncsafe size, so the frame count alone decides the result.
        writeFile(name, tag(4, 0, body));
        Tid3v2tag loaded;
        const bool refused = count > kMostFrames;
        EXPECT_EQ(loaded.LoadFromFile(name, 0), refused ? 0xFE00 : 0x0000);
        if (!refused) {
            EXPECT_EQ(loaded.FrameIndex.FrameCount, count);
        }
    }
}

TEST(Load, FooterFlagSurvivesAVersion3Load) {
    TempDir dir;
    writeFile(dir.path("v4.mp3"), tag(4, 0x10, frameV4("TIT2", text("x"))));
    writeFile(dir.path("v3.mp3"), tag(3, 0, frameV3("TIT2", text("x"))));
    // One object does both loads: the version 3 file has flags 0, so a 0x10 found afterwards can
    // only have come from the version 4 tag.
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(dir.path("v4.mp3"), 0), 0x0000);
    ASSERT_EQ(tag.LoadFromFile(dir.path("v3.mp3"), 0), 0x0000);
    EXPECT_EQ(tag.Flags & 0x10, 0x10);
    EXPECT_EQ(tag.MajorVersion, 3);
}

TEST(Load, UnsyncBodyAcrossWindowRefillsEqualsOnePass) {
    // Frames of plain data whose unsynchronised form straddles the 65536-byte
    // window boundary with FF 00 pairs at every offset around it.
    for (int shift = -3; shift <= 3; ++shift) {
        Bytes body;
        std::vector<Bytes> plainFrames;
        // 65522 to 65528 bytes as shift goes from -3 to 3; with its 10-byte header the frame ends
        // 65532 to 65538 bytes into the plain body. These sizes are 0xFFF2 to 0xFFF8, so the frame
        // header itself holds an FF that needs a guard, and the loader must drop guards there as
        // well as in the data.
        const std::size_t firstSize = 65536 - 10 - 4 + static_cast<std::size_t>(shift + 3);
        Bytes first = noise(firstSize, 5);
        for (std::size_t i = first.size() - 8; i < first.size(); ++i) {
            first[i] = (i % 2 == 0) ? 0xFF : 0x00;
        }
        plainFrames.push_back(first);
        Bytes second = Bytes{0x00, 0xE5, 0xFF, 0x00, 0x00} + noise(70000, 6);
        plainFrames.push_back(second);
        // Unsynchronise the whole body as one sequence, as a writer would.
        Bytes plainBody;
        for (std::size_t i = 0; i < plainFrames.size(); ++i) {
            plainBody = plainBody + frameV3(i == 0 ? "AAAA" : "BBBB", plainFrames[i]);
        }
        plainBody = plainBody + repeat(0, 16);
        for (std::size_t i = 0; i < plainBody.size(); ++i) {
            body.push_back(plainBody[i]);
            // An FF before 00 needs a guard too: a plain FF 00 00 left as it is would be read back
            // as FF 00.
            if (plainBody[i] == 0xFF && i + 1 < plainBody.size() &&
                (plainBody[i + 1] == 0 || plainBody[i + 1] >= 0xE0)) {
                body.push_back(0x00);
            }
        }
        ASSERT_GT(body.size(), 65536u);
        TempDir dir;
        writeFile(dir.path("big.mp3"), tag(3, 0x80, body));
        Tid3v2tag tag;
        ASSERT_EQ(tag.LoadFromFile(dir.path("big.mp3"), 0), 0x0000) << shift;
        ASSERT_EQ(tag.FrameIndex.FrameCount, 2u);
        EXPECT_EQ(held(tag, 1), plainFrames[0]) << shift;
        EXPECT_EQ(held(tag, 2), plainFrames[1]) << shift;
        EXPECT_EQ(tag.PaddingSize, 16u);
    }
}

TEST(Load, LargePlainBodyThroughTheWindow) {
    TempDir dir;
    const Bytes a = noise(100000, 1);
    const Bytes b = noise(65536, 2);
    // The tag has no unsync flag, so any FF 00 in the noise must come through untouched, and the
    // audio must not count as padding.
    writeFile(dir.path("big.mp3"),
              tag(4, 0, frameV4("AAAA", a) + frameV4("BBBB", b) + repeat(0, 5000)) + kAudio);
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(dir.path("big.mp3"), 0), 0x0000);
    ASSERT_EQ(tag.FrameIndex.FrameCount, 2u);
    EXPECT_EQ(held(tag, 1), a);
    EXPECT_EQ(held(tag, 2), b);
    EXPECT_EQ(tag.PaddingSize, 5000u);
}

namespace {

// Bytes this process has read through read() and its kin; -1 where the
// kernel does not tell.
std::int64_t bytesReadSoFar() {
    // rchar counts the bytes read calls hand over, cached or not, so a warm page cache does not
    // hide a second pass. If the file cannot be opened, the loop never runs and -1 is returned.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = -1;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return -1;
}

} // namespace

TEST(Load, UnsyncBodyIsReadOnce) {
    // A version 3 body with whole-tag unsynchronisation is read through the
    // window once, not once for its length and again for its frames.
    Bytes plain = noise(1 << 20, 7);
    Bytes body;
    const Bytes plainBody = frameV3("AAAA", plain) + repeat(0, 100);
    for (std::size_t i = 0; i < plainBody.size(); ++i) {
        body.push_back(plainBody[i]);
        if (plainBody[i] == 0xFF && i + 1 < plainBody.size() &&
            (plainBody[i + 1] == 0 || plainBody[i + 1] >= 0xE0)) {
            body.push_back(0x00);
        }
    }
    TempDir dir;
    writeFile(dir.path("unsync.mp3"), tag(3, 0x80, body));
    Tid3v2tag tag;
    // Taken after the file is written and the tag is built, so that the difference covers the load
    // and little else.
    const std::int64_t before = bytesReadSoFar();
    if (before < 0) {
        GTEST_SKIP() << "the kernel does not report the bytes a process reads";
    }
    ASSERT_EQ(tag.LoadFromFile(dir.path("unsync.mp3"), 0), 0x0000);
    const std::int64_t read = bytesReadSoFar() - before;
    EXPECT_EQ(held(tag, 1), plain);
    EXPECT_EQ(tag.PaddingSize, 100u);
    // The lower bound shows that the load did go through counted reads; the upper one leaves a
    // quarter for overhead, while a second pass would reach about twice the body.
    EXPECT_GE(read, static_cast<std::int64_t>(body.size()));
    EXPECT_LT(read, static_cast<std::int64_t>(body.size() + body.size() / 4));
}

TEST(Load, UnsyncFrameLongerThanTheGuardedBodyIsCorrupt) {
    // The frame's size fits the raw body but not what is left of it once the
    // guards are removed: corrupt, and the frame stays without data or flags.
    const Bytes data{0xFF, 0x00, 0xE0, 0x41, 0xFF, 0x00, 0x00, 0x42};
    const Bytes body = text("AAAA") + be32(8) + Bytes{0x00, 0x00} + data;
    TempDir dir;
    writeFile(dir.path("short.mp3"), tag(3, 0x80, body));
    Tid3v2tag tag;
    EXPECT_EQ(tag.LoadFromFile(dir.path("short.mp3"), 0), idrTagCorrupt);
    ASSERT_EQ(tag.FrameIndex.FrameCount, 1u);
    EXPECT_EQ(tag.FrameIndex.GetFrameID(1), "AAAA");
    EXPECT_EQ(held(tag, 1), Bytes{});
    EXPECT_EQ(tag.FrameIndex.GetFrameFlags(1, 2), 0);
}

TEST(Load, HeaderProbeSaysWhatTheLoaderWouldFind) {
    struct Case {
        const char* name;
        Bytes file;
        std::int64_t offset;
        bool found;
        TTagHeaderInfo info;
    };
    const Bytes body = frameV4("TIT2", text("x"));
    // The size excludes the 10-byte tag header. Version 2 is found although LoadFromFile refuses
    // it with 0x1100, and its size of 300 is reported with only 5 bytes behind the header, so a
    // found tag need not be loadable.
    const Case cases[] = {
        {"version 4 with footer bit", tag(4, 0x90, body) + kAudio, 0, true, {4, 0, 0x90, 11}},
        {"version 2 is reported too", tagHeader(2, 0, 300) + kAudio, 0, true, {2, 0, 0, 300}},
        {"at an offset", repeat(7, 5) + tag(3, 0, body), 5, true, {3, 0, 0, 11}},
        {"size byte with its top bit", text("ID3") + Bytes{3, 0, 0, 0, 0x80, 0, 0}, 0, false, {}},
        {"revision 0xFF", text("ID3") + Bytes{3, 0xFF, 0, 0, 0, 0, 0}, 0, false, {}},
        {"nine bytes", slice(tag(3, 0, body), 0, 9), 0, false, {}},
        {"no tag", kAudio, 0, false, {}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path("probe"), c.file);
        TTagHeaderInfo info;
        ASSERT_EQ(ProbeTagHeader(dir.path("probe"), c.offset, info), c.found);
        if (c.found) {
            EXPECT_EQ(info.MajorVersion, c.info.MajorVersion);
            EXPECT_EQ(info.Revision, c.info.Revision);
            EXPECT_EQ(info.Flags, c.info.Flags);
            EXPECT_EQ(info.TagSize, c.info.TagSize);
        }
    }
    TTagHeaderInfo info;
    // A missing file gives the same false as a file without a tag, so the result does not tell the
    // two apart.
    EXPECT_FALSE(ProbeTagHeader(dir.path("missing"), 0, info));
}
