// SPDX-License-Identifier: MIT
//
// Compression and unsynchronisation of a frame's held data.

#include "TestUtil.h"
#include "tags/id3v2.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace ravlo::test;

namespace {

// Checks the transforms that rewrite a frame's held bytes in place. Each test puts bytes into
// frame 1 of a fresh tag, marks their form with SetDataFlags where they did not come from a
// transform, runs one or more steps, and compares result code, bytes, flags and recorded lengths.
// Those have to change together, and a refused or failed step has to leave them alone. The two
// helpers here call zlib directly, so the library's streams are checked against an independent
// implementation.
Bytes zlibCompress(const Bytes& plain) {
    // compress2 reads size as the room in out and overwrites it with the bytes written, so out
    // starts at the worst case and is cut down afterwards.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes out(size);
    compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 9);
    out.resize(size);
    return out;
}

Bytes zlibInflate(const Bytes& packed, std::size_t plainSize) {
    Bytes out(plainSize);
    uLongf size = static_cast<uLongf>(plainSize);
    EXPECT_EQ(uncompress(out.data(), &size, packed.data(), static_cast<uLong>(packed.size())),
              Z_OK);
    out.resize(size);
    return out;
}

} // namespace

TEST(Transforms, CompressRoundTripsAtEveryLevel) {
    const Bytes plain = text("sample picture ") + noise(3000) + repeat(0x20, 5000);
    for (std::uint8_t level = 0; level <= 4; ++level) {
        Tid3v2tag tag;
        addFrame(tag, "SESC", plain);
        TFrameIndex& f = tag.FrameIndex;
        ASSERT_EQ(f.CompressFrame(1, level), tfOK);
        EXPECT_TRUE(f.IsCompressed(1));
        EXPECT_FALSE(f.GetCompression(1)); // the declaration is the caller's
        EXPECT_EQ(f.GetDataLength(1), plain.size());
        // A real zlib stream: an independent inflate gives the plain bytes.
        EXPECT_EQ(zlibInflate(held(tag, 1), plain.size()), plain);
        EXPECT_EQ(f.CompressFrame(1, level), tfNothingToDo);
        ASSERT_EQ(f.DecompressFrame(1), tfOK);
        EXPECT_EQ(held(tag, 1), plain);
        EXPECT_EQ(f.GetDataLength(1), 0u);
        EXPECT_FALSE(f.IsCompressed(1));
        EXPECT_EQ(f.DecompressFrame(1), tfNothingToDo);
    }
}

TEST(Transforms, RefusalsFollowTheHeldForm) {
    struct Case {
        std::uint8_t form;
        int compress;
        int decompress;
    };
    // Unsynchronisation is reported before encryption, and encryption before compression: 0x06
    // carries the first two bits and gives tfUnsynchronised, 0x0C carries the last two and gives
    // tfEncrypted.
    const Case cases[] = {{0x02, tfUnsynchronised, tfUnsynchronised},
                          {0x04, tfEncrypted, tfEncrypted},
                          {0x06, tfUnsynchronised, tfUnsynchronised},
                          {0x0C, tfEncrypted, tfEncrypted},
                          {0x0A, tfUnsynchronised, tfUnsynchronised},
                          {0x08, tfNothingToDo, tfFailure}, // "abc" is no zlib stream
                          {0x00, tfOK, tfNothingToDo}};
    for (const auto& c : cases) {
        Tid3v2tag tag;
        addFrame(tag, "TEST", text("abc"));
        tag.FrameIndex.SetDataFlags(1, 2, c.form);
        tag.FrameIndex.SetFrameFlags(1, 2, 0x0E); // declarations do not matter
        // A second tag, because CompressFrame changes the first one's held data in the 0x00 case.
        Tid3v2tag other;
        addFrame(other, "TEST", text("abc"));
        other.FrameIndex.SetDataFlags(1, 2, c.form);
        EXPECT_EQ(tag.FrameIndex.CompressFrame(1, 2), c.compress) << int(c.form);
        EXPECT_EQ(other.FrameIndex.DecompressFrame(1), c.decompress) << int(c.form);
        if (c.decompress != tfOK) {
            EXPECT_EQ(held(other, 1), text("abc"));
            EXPECT_EQ(other.FrameIndex.GetDataFlags(1, 2), c.form);
        }
    }
}

TEST(Transforms, DecompressReportsSizeMismatchButInflates) {
    const Bytes plain = text("0123456789");
    Tid3v2tag tag;
    addFrame(tag, "TEST", zlibCompress(plain));
    tag.FrameIndex.SetDataFlags(1, 2, ffCompression);
    // One more than the ten plain bytes. The mismatch is only reported: the frame still ends up
    // plain, with its length back at 0.
    tag.FrameIndex.SetDataLength(1, 11);
    EXPECT_EQ(tag.FrameIndex.DecompressFrame(1), tfSizeMismatch);
    EXPECT_EQ(held(tag, 1), plain);
    EXPECT_EQ(tag.FrameIndex.GetDataLength(1), 0u);
    EXPECT_FALSE(tag.FrameIndex.IsCompressed(1));
}

TEST(Transforms, BrokenStreamsFailAndStayAsTheyWere) {
    const Bytes good = zlibCompress(noise(4000));
    // Cutting ten bytes takes the four-byte checksum that ends a zlib stream and some of the
    // deflate data before it. In the last case the header is valid, but 0xFF opens a block of the
    // reserved type.
    const Bytes cases[] = {
        Bytes(good.begin(), good.end() - 10),                          // truncated
        Bytes{},                                                       // empty
        text("not zlib at all"), Bytes{0x78, 0x9C} + repeat(0xFF, 40), // header, then garbage
    };
    for (const auto& data : cases) {
        Tid3v2tag tag;
        addFrame(tag, "TEST", data);
        tag.FrameIndex.SetDataFlags(1, 2, ffCompression);
        tag.FrameIndex.SetDataLength(1, 4000);
        EXPECT_EQ(tag.FrameIndex.DecompressFrame(1), tfFailure);
        EXPECT_EQ(held(tag, 1), data);
        EXPECT_TRUE(tag.FrameIndex.IsCompressed(1));
        EXPECT_EQ(tag.FrameIndex.GetDataLength(1), 4000u);
    }
}

TEST(Transforms, InflationIsBoundedAt256MiB) {
    // About 260 MiB of zeros deflate to some 260 KB: a hostile frame must
    // fail with 4 rather than take the memory.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 1), Z_OK);
    // Far more than the output needs, so deflate does not stop for lack of room and takes each 1
    // MiB input whole.
    Bytes packed(8 << 20);
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    Bytes zeros(1 << 20, 0);
    for (int i = 0; i < 260; ++i) {
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(zeros.size());
        ASSERT_EQ(deflate(&z, i == 259 ? Z_FINISH : Z_NO_FLUSH), i == 259 ? Z_STREAM_END : Z_OK);
    }
    packed.resize(packed.size() - z.avail_out);
    deflateEnd(&z);

    Tid3v2tag tag;
    addFrame(tag, "BOMB", packed);
    tag.FrameIndex.SetDataFlags(1, 2, ffCompression);
    // The honest length, 272629760 against a limit of 268435456, so a size mismatch is not what
    // fails.
    tag.FrameIndex.SetDataLength(1, 260u << 20);
    EXPECT_EQ(tag.FrameIndex.DecompressFrame(1), tfFailure);
    EXPECT_EQ(held(tag, 1), packed);
    EXPECT_TRUE(tag.FrameIndex.IsCompressed(1));
}

TEST(Transforms, UnsynchronisationExamples) {
    struct Case {
        Bytes plain;
        Bytes unsynchronised;
    };
    // A zero goes in after 0xFF when the next byte is 0x00 or at least 0xE0. So FF E0 becomes FF
    // 00 E0 and FF 00 becomes FF 00 00, while FF 41 and a 0xFF at the very end stay as they are.
    const Case cases[] = {
        {{0xFF, 0xE0, 0x41, 0xFF, 0x00}, {0xFF, 0x00, 0xE0, 0x41, 0xFF, 0x00, 0x00}},
        {{0xFF, 0x41, 0xFF}, {0xFF, 0x41, 0xFF}},
        {{0xFF, 0xFF, 0xFF}, {0xFF, 0x00, 0xFF, 0x00, 0xFF}},
        {{0xFF, 0x00, 0x41}, {0xFF, 0x00, 0x00, 0x41}},
        {{0x41, 0xFF}, {0x41, 0xFF}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        Tid3v2tag tag;
        addFrame(tag, "TEST", c.plain);
        TFrameIndex& f = tag.FrameIndex;
        ASSERT_EQ(f.ApplyUnsynchronisation(1), tfOK);
        EXPECT_EQ(held(tag, 1), c.unsynchronised);
        EXPECT_EQ(f.GetSizeBeforeUnsync(1), c.plain.size());
        EXPECT_EQ(f.GetDataLength(1), c.plain.size());
        EXPECT_TRUE(f.IsUnsynchronised(1));
        EXPECT_EQ(f.ApplyUnsynchronisation(1), tfNothingToDo);
        ASSERT_EQ(f.RemoveUnsynchronisation(1), tfOK);
        EXPECT_EQ(held(tag, 1), c.plain);
        EXPECT_EQ(f.RemoveUnsynchronisation(1), tfNothingToDo);
    }
}

TEST(Transforms, RemoveUnsynchronisationRule) {
    struct Case {
        Bytes in;
        Bytes out;
    };
    // A zero after 0xFF is dropped only if 0x00, a byte from 0xE0 up, or the end of the data
    // follows. FF 00 41 keeps its zero, since ApplyUnsynchronisation would not have put one before
    // 0x41.
    const Case cases[] = {
        {{0xFF, 0x00, 0xE0, 0x41, 0xFF, 0x00, 0x00}, {0xFF, 0xE0, 0x41, 0xFF, 0x00}},
        {{0xFF, 0x00, 0x41}, {0xFF, 0x00, 0x41}},
        {{0x41, 0xFF, 0x00}, {0x41, 0xFF}},
        {{0x00, 0x00}, {0x00, 0x00}}};
    for (const auto& c : cases) {
        Tid3v2tag tag;
        addFrame(tag, "TEST", c.in);
        // Marks the hand-made bytes as unsynchronised; without the bit the removal has nothing to
        // do.
        tag.FrameIndex.SetDataFlags(1, 2, ffUnsynchronisation);
        ASSERT_EQ(tag.FrameIndex.RemoveUnsynchronisation(1), tfOK);
        EXPECT_EQ(held(tag, 1), c.out);
    }
}

TEST(Transforms, UnsynchronisationRoundTripsAnyData) {
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        Bytes data = noise(seed % 50 + 1, seed);
        for (std::size_t i = 0; i < data.size(); i += 3) {
            data[i] = (seed & 1) ? 0xFF : 0x00; // dense 0xFF / 0x00 patterns
        }
        Tid3v2tag tag;
        addFrame(tag, "TEST", data);
        ASSERT_EQ(tag.FrameIndex.ApplyUnsynchronisation(1), tfOK);
        const Bytes u = held(tag, 1);
        for (std::size_t i = 0; i + 1 < u.size(); ++i) {
            ASSERT_FALSE(u[i] == 0xFF && u[i + 1] >= 0xE0) << "false sync left, seed " << seed;
        }
        ASSERT_EQ(tag.FrameIndex.RemoveUnsynchronisation(1), tfOK);
        // The loop above looks only for false syncs; the round trip also covers FF 00 pairs in the
        // data itself, which must not lose their zero.
        ASSERT_EQ(held(tag, 1), data) << "seed " << seed;
    }
}

TEST(Transforms, ApplyKeepsDataLengthOfCompressedData) {
    Tid3v2tag tag;
    addFrame(tag, "TEST", repeat(0xFF, 100));
    TFrameIndex& f = tag.FrameIndex;
    ASSERT_EQ(f.CompressFrame(1, 3), tfOK);
    // Taken between the two steps: the size before unsynchronisation is that of the zlib stream,
    // while the data length stays at the 100 plain bytes.
    const std::uint32_t packed = static_cast<std::uint32_t>(f.GetFrameSize(1));
    ASSERT_EQ(f.ApplyUnsynchronisation(1), tfOK);
    EXPECT_EQ(f.GetDataLength(1), 100u);
    EXPECT_EQ(f.GetSizeBeforeUnsync(1), packed);
    // The layers come off in reverse order, so RemoveUnsynchronisation has to run first.
    EXPECT_EQ(f.DecompressFrame(1), tfUnsynchronised);
}
