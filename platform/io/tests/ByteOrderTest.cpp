// SPDX-License-Identifier: MIT

#include "platform/io/ByteOrder.h"

#include "platform/io/Id3v2Header.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace ravlo::io;

// The same eight bytes read at every width and order.
const std::array<std::uint8_t, 8> kBytes{0x01, 0x82, 0x03, 0xF4, 0x05, 0x86, 0x07, 0xF8};

// Each reader starts at the first byte, so the widths differ in how far they reach: 24 bits
// big-endian is 0x01, 0x82, 0x03 from the top down, little-endian the same three from the bottom
// up, 0x038201.
TEST(ByteOrder, ReadsEveryWidthAndOrder) {
    const std::uint8_t* p = kBytes.data();
    EXPECT_EQ(ReadBE16(p), 0x0182u);
    EXPECT_EQ(ReadBE24(p), 0x018203u);
    EXPECT_EQ(ReadBE32(p), 0x018203F4u);
    EXPECT_EQ(ReadBE64(p), 0x018203F4058607F8ull);
    EXPECT_EQ(ReadLE16(p), 0x8201u);
    EXPECT_EQ(ReadLE24(p), 0x038201u);
    EXPECT_EQ(ReadLE32(p), 0xF4038201u);
    // The fourth byte, 0xF4, has its top bit set and ends up in bits 24 to 31. A low half built in
    // a signed 32-bit integer would spread that bit over the upper half when widened.
    EXPECT_EQ(ReadLE64(p), 0xF8078605F4038201ull);
}

// A writer and a reader that shared the same wrong order would agree with each other here. The
// fixed values of ReadsEveryWidthAndOrder pin the plain readers, and through them this test pins
// the writers.
TEST(ByteOrder, WritersRoundTripTheReaders) {
    struct Case {
        const char* name;
        // Width of the encoded form, which also places the trailing guard at index 1 + bytes.
        int bytes;
        void (*write)(std::uint8_t*, std::uint64_t);
        std::uint64_t (*read)(const std::uint8_t*);
        // Must fit the format, or the round trip loses its high bits: at most 24 bits for BE24 and
        // LE24, 28 for the four-byte syncsafe form.
        std::uint64_t value;
    };
    const Case cases[] = {
        {"BE16", 2, [](std::uint8_t* p, std::uint64_t v) { WriteBE16(p, std::uint16_t(v)); },
         [](const std::uint8_t* p) -> std::uint64_t { return ReadBE16(p); }, 0xBEEF},
        {"BE24", 3, [](std::uint8_t* p, std::uint64_t v) { WriteBE24(p, std::uint32_t(v)); },
         [](const std::uint8_t* p) -> std::uint64_t { return ReadBE24(p); }, 0xABCDEF},
        {"BE32", 4, [](std::uint8_t* p, std::uint64_t v) { WriteBE32(p, std::uint32_t(v)); },
         [](const std::uint8_t* p) -> std::uint64_t { return ReadBE32(p); }, 0xDEADBEEF},
        {"BE64", 8, [](std::uint8_t* p, std::uint64_t v) { WriteBE64(p, v); },
         [](const std::uint8_t* p) -> std::uint64_t { return ReadBE64(p); }, 0x0123456789ABCDEF},
        {"LE16", 2, [](std::uint8_t* p, std::uint64_t v) { WriteLE16(p, std::uint16_t(v)); },
         [](const std::uint8_t* p) -> std::uint64_t { return ReadLE16(p); }, 0xBEEF},
        {"LE24", 3, [](std::uint8_t* p, std::uint64_t v) { WriteLE24(p, std::uint32_t(v)); },
         [](const std::uint8_t* p) -> std::uint64_t { return ReadLE24(p); }, 0xABCDEF},
        {"LE32", 4, [](std::uint8_t* p, std::uint64_t v) { WriteLE32(p, std::uint32_t(v)); },
         [](const std::uint8_t* p) -> std::uint64_t { return ReadLE32(p); }, 0xDEADBEEF},
        {"LE64", 8, [](std::uint8_t* p, std::uint64_t v) { WriteLE64(p, v); },
         [](const std::uint8_t* p) -> std::uint64_t { return ReadLE64(p); }, 0x0123456789ABCDEF},
        {"syncsafe 28", 4,
         [](std::uint8_t* p, std::uint64_t v) { WriteSyncsafe28(p, std::uint32_t(v)); },
         [](const std::uint8_t* p) -> std::uint64_t { return ReadSyncsafe28(p); }, 0x0FFFFFFF},
        {"syncsafe 35", 5,
         [](std::uint8_t* p, std::uint64_t v) { WriteSyncsafe35(p, std::uint32_t(v)); },
         [](const std::uint8_t* p) -> std::uint64_t { return ReadSyncsafe35(p); }, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A guard byte either side catches a writer that strays.
        std::array<std::uint8_t, 10> buffer{};
        // Ten bytes fit the widest case: a guard at 0, the value at 1 to 8, a guard at 9. For BE16
        // the trailing guard is index 3.
        buffer.fill(0x5A);
        c.write(buffer.data() + 1, c.value);
        EXPECT_EQ(c.read(buffer.data() + 1), c.value);
        EXPECT_EQ(buffer[0], 0x5A);
        EXPECT_EQ(buffer[1 + c.bytes], 0x5A);
    }
}

TEST(ByteOrder, SyncsafeKeepsSevenBitsAByte) {
    std::vector<std::uint8_t> out;
    // 300 is 2 * 128 + 44, so the last two bytes are 0x02 and 0x2C.
    AppendSyncsafe28(out, 300); // 0b10'0101100
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x00, 0x00, 0x02, 0x2C}));
    // Five bytes hold 35 bits. The low 28 of the 32 set bits fill four bytes with 0x7F, and the
    // remaining four bits make the leading 0x0F. The bytes go after those already in the vector.
    AppendSyncsafe35(out, 0xFFFFFFFF);
    EXPECT_EQ(out,
              (std::vector<std::uint8_t>{0x00, 0x00, 0x02, 0x2C, 0x0F, 0x7F, 0x7F, 0x7F, 0x7F}));
    EXPECT_TRUE(IsSyncsafe(out.data(), out.size()));
    // A damaged size reads as its bytes say; the caller rejects it.
    const std::uint8_t damaged[4] = {0x00, 0x00, 0x81, 0x00};
    EXPECT_FALSE(IsSyncsafe(damaged, 4));
    // The third byte is shifted by 7 with its top bit kept: 0x81 << 7 is 0x4080. Masking it to
    // seven bits would give 0x80, a plausible size that hides the damage.
    EXPECT_EQ(ReadSyncsafe28(damaged), 0x81u << 7);
}

// The result counts from 1 to 12 only if each call adds at the end and in its own order; the
// little-endian 0x0807 has to put 0x07 first.
TEST(ByteOrder, AppendsInOrder) {
    std::vector<std::uint8_t> out;
    AppendBE16(out, 0x0102);
    AppendBE32(out, 0x03040506);
    AppendLE16(out, 0x0807);
    AppendLE32(out, 0x0C0B0A09);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(Id3v2Header, ProbeAndDecode) {
    using H = std::array<std::uint8_t, 10>;
    struct Case {
        const char* name;
        H bytes;
        // Decoding and probing are separate answers: a version or revision of 0xFF still decodes,
        // but the probe turns it down. A size byte with its top bit set fails both.
        bool decoded;
        bool probed;
        std::uint32_t size;
        // Size plus the 10 header bytes, and 10 more when flag 0x10 announces a footer: 257 + 10 =
        // 267, but 5 + 10 + 10 = 25.
        std::int64_t total;
    };
    const Case cases[] = {
        {"version 3", {'I', 'D', '3', 3, 0, 0x00, 0, 0, 0x02, 0x01}, true, true, 257, 267},
        {"version 4 with footer", {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 5}, true, true, 5, 25},
        {"largest size",
         {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F},
         true,
         true,
         0x0FFFFFFF,
         0x0FFFFFFF + 10},
        {"version 0xFF", {'I', 'D', '3', 0xFF, 0, 0, 0, 0, 0, 1}, true, false, 1, 11},
        {"revision 0xFF", {'I', 'D', '3', 3, 0xFF, 0, 0, 0, 0, 1}, true, false, 1, 11},
        {"size not syncsafe", {'I', 'D', '3', 3, 0, 0, 0, 0, 0x80, 0}, false, false, 0, 0},
        {"top size byte not syncsafe", {'I', 'D', '3', 3, 0, 0, 0x80, 0, 0, 0}, false, false, 0, 0},
        {"footer's magic", {'3', 'D', 'I', 4, 0, 0x10, 0, 0, 0, 5}, false, false, 0, 0},
        {"lower case", {'i', 'd', '3', 3, 0, 0, 0, 0, 0, 5}, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = DecodeId3v2Header(c.bytes.data());
        const auto probed = ProbeId3v2Header(c.bytes.data());
        // Fatal on a mismatch, because the checks below dereference the decoded header.
        ASSERT_EQ(decoded.has_value(), c.decoded);
        EXPECT_EQ(probed.has_value(), c.probed);
        EXPECT_EQ(HasId3v2Magic(c.bytes.data()), c.bytes[0] == 'I' && c.bytes[1] == 'D');
        if (!decoded) {
            continue;
        }
        EXPECT_EQ(decoded->MajorVersion, c.bytes[3]);
        EXPECT_EQ(decoded->Revision, c.bytes[4]);
        EXPECT_EQ(decoded->Flags, c.bytes[5]);
        EXPECT_EQ(decoded->Size, c.size);
        EXPECT_EQ(decoded->TotalBytes(), c.total);
    }
}

} // namespace
