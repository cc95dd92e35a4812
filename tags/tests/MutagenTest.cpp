// SPDX-License-Identifier: MIT
//
// Interoperability with mutagen, an independent ID3 implementation: it
// writes tags that we must load, and reads the tags we save.

#include "TestUtil.h"
#include "tags/id3v2.h"
#include "testsupport/Hex.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

using namespace ravlo::test;

namespace {

using FrameList = std::vector<std::pair<std::string, std::string>>; // id, payload hex

const char* kPython = "/usr/bin/python3";

std::string peer() {
    return std::string(RAVLO_SOURCE_DIR) + "/tags/tests/mutagen_peer.py";
}

// Uses the same interpreter as the tests do, so a mutagen installed for another Python does not
// count.
bool mutagenAvailable() {
    return run(std::string(kPython) + " -c 'import mutagen'") == 0;
}

// Compares without dumping kilobytes of hex on a mismatch.
void expectSameFrames(const FrameList& got, const FrameList& expected) {
    // The sizes must match before the loop indexes both lists. A fatal failure here leaves only
    // this helper, and the calling test goes on.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, expected[i].first);
        // The hex strings are compared inside EXPECT_TRUE because EXPECT_EQ would print both. Two
        // hex digits make a byte, so a first difference at character 7 is reported as byte 3.
        EXPECT_TRUE(got[i].second == expected[i].second)
            << got[i].first << ": " << got[i].second.size() / 2 << " bytes, expected "
            << expected[i].second.size() / 2 << "; first difference at byte "
            << std::distance(got[i].second.begin(),
                             std::mismatch(got[i].second.begin(), got[i].second.end(),
                                           expected[i].second.begin(), expected[i].second.end())
                                 .first) /
                   2;
    }
}

// Each entry is an identifier and its payload in hex. Sorting removes the order of the frames from
// the comparison, so a list built by hand must be sorted as well before it is compared.
FrameList parseFrames(const nlohmann::json& j) {
    FrameList out;
    for (const auto& f : j) {
        out.emplace_back(f[0].get<std::string>(), f[1].get<std::string>());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Our frames in plain form.
FrameList plainFrames(Tid3v2tag& tag) {
    FrameList out;
    for (std::uint32_t i = 1; i <= tag.FrameIndex.FrameCount; ++i) {
        // Unsynchronisation is the outer layer and has to come off first: its extra 0x00 bytes
        // would corrupt the compressed data. Both steps convert the frame in place, so the tag
        // passed in is changed.
        if (tag.FrameIndex.IsUnsynchronised(i)) {
            EXPECT_EQ(tag.FrameIndex.RemoveUnsynchronisation(i), tfOK);
        }
        if (tag.FrameIndex.IsCompressed(i)) {
            EXPECT_EQ(tag.FrameIndex.DecompressFrame(i), tfOK);
        }
        out.emplace_back(tag.FrameIndex.GetFrameID(i), hexOf(held(tag, i)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

class Mutagen : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running. A missing mutagen therefore
        // counts as a failure and not as a skipped test.
        if (!mutagenAvailable()) {
            GTEST_FAIL() << "python3-mutagen is not installed (scripts/install-deps installs it)";
        }
    }
};

} // namespace

TEST_P(Mutagen, TagsWrittenByMutagenLoadWithTheSameFrames) {
    const int version = GetParam();
    TempDir dir;
    const std::string name = dir.path("m.mp3");
    const Bytes audio = noise(20000, 5);
    writeFile(name, audio);
    std::string out;
    // The script adds a tag to the audio file and prints the frames it wrote as JSON, which
    // becomes the expected list.
    ASSERT_EQ(
        run(std::string(kPython) + " " + peer() + " write " + std::to_string(version) + " " + name,
            &out),
        0)
        << out;
    const FrameList expected = parseFrames(nlohmann::json::parse(out));
    // Guards against a script that wrote few or no frames, since two empty lists would compare
    // equal.
    ASSERT_EQ(expected.size(), 7u) << out;

    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(name, 0), 0x0000);
    EXPECT_EQ(tag.MajorVersion, version);
    EXPECT_EQ(tag.PaddingSize, 333u);
    expectSameFrames(plainFrames(tag), expected);
    const Bytes file = readFile(name);
    // TagSize leaves out the 10-byte header, so the audio starts at 10 + TagSize. All of it must
    // still be there.
    EXPECT_EQ(Bytes(file.begin() + 10 + tag.TagSize, file.end()), audio);
}

struct SaveVariant {
    const char* name;
    int version;
    // Asks for unsynchronisation through the tag's own flag, as opposed to the flag of a single
    // frame.
    bool tagUnsync;
    bool crc;
};

class MutagenReads : public ::testing::TestWithParam<SaveVariant> {
protected:
    void SetUp() override {
        if (!mutagenAvailable()) {
            GTEST_FAIL() << "python3-mutagen is not installed (scripts/install-deps installs it)";
        }
    }
};

TEST_P(MutagenReads, TagsWeSaveReadBackWithTheSamePayloads) {
    const SaveVariant v = GetParam();
    TempDir dir;
    const std::string name = dir.path("ours.mp3");
    const Bytes audio = noise(40000, 6);
    writeFile(name, audio);

    Tid3v2tag tag;
    tag.SetUnsynchronisation(v.tagUnsync);
    tag.SetCRCPresent(v.crc);
    // mutagen re-serialises text with its terminator.
    const Bytes title = Bytes{0x00} + text("Our title") + Bytes{0x00};
    // An owner string, its terminator, then data. The tail holds 0xFF before 0xE0 and 0xFF before
    // 0x00, the two pairs that unsynchronisation must split and a reader must join again.
    const Bytes priv =
        text("ravlo") + Bytes{0x00} + noise(5000, 7) + Bytes{0xFF, 0xE0, 0xFF, 0x00, 0x41};
    // 3000 equal bytes make this payload worth compressing, and the noise after them keeps it from
    // being trivial.
    const Bytes sesc = text("ravlo.sesc") + Bytes{0x00} + repeat(0x80, 3000) + noise(200, 8);
    addFrame(tag, "TIT2", title);
    addFrame(tag, "PRIV", priv);
    const std::uint32_t compressed = addFrame(tag, "PRIV", sesc);
    // Only the declared flag is set; the held bytes are still plain. SaveToFile does any
    // conversion, and mutagen must read back the plain payload.
    tag.FrameIndex.SetFrameFlags(compressed, 2, ffCompression);
    // Single frames can carry an unsynchronisation flag only in version 4. Frame 2 is the first
    // PRIV, whose tail contains the pairs that need guarding.
    if (v.version == 4 && !v.tagUnsync) {
        // One frame unsynchronised on its own.
        tag.FrameIndex.SetFrameFlags(2, 2, ffUnsynchronisation);
    }
    ASSERT_EQ(tag.SaveToFile(name, static_cast<std::uint8_t>(v.version), 0, 0), 0x0000);

    std::string out;
    ASSERT_EQ(run(std::string(kPython) + " " + peer() + " read " + name, &out), 0) << out;
    const auto j = nlohmann::json::parse(out);
    // The version is printed as a list such as 2, 4, 0, so element 1 is the major version.
    EXPECT_EQ(j["version"][1].get<int>(), v.version);
    // Two frames share the identifier PRIV, so the payload decides their order when the list is
    // sorted.
    FrameList expected{{"PRIV", hexOf(priv)}, {"PRIV", hexOf(sesc)}, {"TIT2", hexOf(title)}};
    std::sort(expected.begin(), expected.end());
    expectSameFrames(parseFrames(j["frames"]), expected);
    const Bytes file = readFile(name);
    // Counted back from the end, so the check does not depend on how long the tag and its padding
    // turned out.
    EXPECT_EQ(Bytes(file.end() - static_cast<std::ptrdiff_t>(audio.size()), file.end()), audio);
}

INSTANTIATE_TEST_SUITE_P(Versions, Mutagen, ::testing::Values(3, 4));

// The variant's name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Variants, MutagenReads,
                         ::testing::Values(SaveVariant{"v3", 3, false, false},
                                           SaveVariant{"v3_crc", 3, false, true},
                                           SaveVariant{"v3_unsync", 3, true, false},
                                           SaveVariant{"v4", 4, false, false},
                                           SaveVariant{"v4_crc", 4, false, true},
                                           SaveVariant{"v4_unsync_crc", 4, true, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(MutagenReadsHeldForms, Version4FramesSavedAsVersion3) {
    // Frames a version 4 file holds unsynchronised by their own flag (a
    // trailing guard, an unguarded false sync) or compressed without a data
    // length indicator, saved as version 3 without touching them: mutagen
    // reads the plain data of every frame.
    if (!mutagenAvailable()) {
        GTEST_FAIL() << "python3-mutagen is not installed (scripts/install-deps installs it)";
    }
    const Bytes trailing = text("ravlo.t") + Bytes{0x00, 0x41, 0xFF};
    const Bytes falseSync = text("ravlo.s") + Bytes{0x00, 0x41, 0xFF, 0xE0, 0x42};
    const Bytes packedPlain = text("ravlo.z") + Bytes{0x00} + repeat('a', 300);
    // compressBound gives the largest size the output can need. compress2 then puts the real size
    // into packedSize, and the buffer is cut to it below; otherwise unused bytes would become part
    // of the frame.
    Bytes packed(compressBound(static_cast<uLong>(packedPlain.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress2(packed.data(), &packedSize, packedPlain.data(),
                        static_cast<uLong>(packedPlain.size()), 9),
              Z_OK);
    packed.resize(packedSize);
    const Bytes title = Bytes{0x00} + text("Held") + Bytes{0x00};
    TempDir dir;
    const std::string name = dir.path("held.mp3");
    const Bytes audio = noise(5000, 12);
    // Format flag 0x02 marks a frame unsynchronised and 0x08 marks it compressed, here without the
    // 0x01 length indicator. The first frame gets its guard byte by hand. The second keeps 0xFF
    // 0xE0 unguarded, and a reader must leave that pair alone, since only a 0x00 after 0xFF is
    // removed. `tag` is still the helper function here; the variable declared below hides it.
    writeFile(name, tag(4, 0,
                        frameV4("PRIV", trailing + Bytes{0x00}, 0, 0x02) +
                            frameV4("PRIV", falseSync, 0, 0x02) + frameV4("PRIV", packed, 0, 0x08) +
                            frameV4("TIT2", title)) +
                        audio);
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(name, 0), 0x0000);
    // Version 3 has no unsynchronisation flag for single frames, so bytes held in that form cannot
    // simply be copied out under the old flag.
    ASSERT_EQ(tag.SaveToFile(name, 3, 0, 0), 0x0000);

    std::string out;
    ASSERT_EQ(run(std::string(kPython) + " " + peer() + " read " + name, &out), 0) << out;
    const auto j = nlohmann::json::parse(out);
    EXPECT_EQ(j["version"][1].get<int>(), 3);
    FrameList expected{{"PRIV", hexOf(trailing)},
                       {"PRIV", hexOf(falseSync)},
                       {"PRIV", hexOf(packedPlain)},
                       {"TIT2", hexOf(title)}};
    std::sort(expected.begin(), expected.end());
    expectSameFrames(parseFrames(j["frames"]), expected);
    const Bytes file = readFile(name);
    EXPECT_EQ(Bytes(file.end() - static_cast<std::ptrdiff_t>(audio.size()), file.end()), audio);
}

namespace {

// Unsynchronisation as any writer applies it: a 0x00 after every 0xFF that
// is followed by 0x00, by a byte of 0xE0 or more, or by nothing.
Bytes unsynchronised(const Bytes& plain) {
    Bytes out;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        out.push_back(plain[i]);
        // Looks at the plain input and not at the output, so an added 0x00 never causes another.
        // FF E0 FF FF becomes FF 00 E0 FF 00 FF 00.
        if (plain[i] == 0xFF &&
            (i + 1 == plain.size() || plain[i + 1] == 0x00 || plain[i + 1] >= 0xE0)) {
            out.push_back(0x00);
        }
    }
    return out;
}

} // namespace

// A tag loaded and saved again unchanged keeps every frame's plain data, for
// every way the file may say its frames are unsynchronised.
TEST(MutagenReadsHeldForms, LoadAndSaveKeepThePlainDataOfUnsynchronisedFrames) {
    if (!mutagenAvailable()) {
        GTEST_SKIP() << "python3-mutagen is not installed";
    }
    // Covers each reason for a guard: 0xFF before 0x00, before 0xE0, before another 0xFF and at
    // the very end. The eight bytes after the owner string grow to twelve.
    const Bytes first = text("ravlo.a") + Bytes{0x00, 0xFF, 0x00, 0x41, 0xFF, 0xE0, 0xFF, 0xFF};
    const Bytes second = text("ravlo.b") + Bytes{0x00} + noise(700, 13) + Bytes{0xFF};
    // Builds the same two frames with a chosen format flag and a chosen treatment of the data, so
    // the version 4 cases differ only in those and in the header flag.
    const auto v4 = [&](std::uint8_t format, const auto& data) {
        return frameV4("PRIV", data(first), 0, format) + frameV4("PRIV", data(second), 0, format);
    };
    const auto asIs = [](const Bytes& b) { return b; };
    const auto guarded = [](const Bytes& b) { return unsynchronised(b); };
    // In version 3 unsynchronisation runs over the whole body, frame headers included, and the tag
    // header counts the resulting length. In version 4 each frame's data is treated by itself.
    const Bytes v3Body = frameV3("PRIV", first) + frameV3("PRIV", second);
    // With both flags set the data is still guarded only once, so a reader that removed the guards
    // for each flag in turn would damage it.
    const struct {
        const char* name;
        Bytes tagBytes;
    } cases[] = {
        {"v2.3, header flag",
         tagHeader(3, 0x80, unsynchronised(v3Body).size()) + unsynchronised(v3Body)},
        {"v2.4, header flag", tag(4, 0x80, v4(0x00, guarded))},
        {"v2.4, frame flags", tag(4, 0x00, v4(0x02, guarded))},
        {"v2.4, both", tag(4, 0x80, v4(0x02, guarded))},
        {"v2.4, neither", tag(4, 0x00, v4(0x00, asIs))},
    };
    FrameList expected{{"PRIV", hexOf(first)}, {"PRIV", hexOf(second)}};
    std::sort(expected.begin(), expected.end());
    TempDir dir;
    // The space in the name is why the path is quoted for the shell below.
    const std::string name = dir.path("round trip.mp3");
    const Bytes audio = noise(3000, 14);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(name, c.tagBytes + audio);
        std::string out;
        // Mutagen reads the hand-made file before our code does, so a mistake in building it is
        // not taken for a fault in loading or saving.
        ASSERT_EQ(run(std::string(kPython) + " " + peer() + " read " + shellQuoted(name), &out), 0)
            << out;
        expectSameFrames(parseFrames(nlohmann::json::parse(out)["frames"]), expected);
        Tid3v2tag loaded;
        ASSERT_EQ(loaded.LoadFromFile(name, 0), 0x0000);
        // Saves in the version and revision that were loaded, with no frame touched in between.
        ASSERT_EQ(loaded.SaveToFile(name, idKeepVersion, idKeepRevision, 0), 0x0000);
        ASSERT_EQ(run(std::string(kPython) + " " + peer() + " read " + shellQuoted(name), &out), 0)
            << out;
        expectSameFrames(parseFrames(nlohmann::json::parse(out)["frames"]), expected);
        Tid3v2tag reloaded;
        ASSERT_EQ(reloaded.LoadFromFile(name, 0), 0x0000);
        // After mutagen has read the saved file, our own loader must reach the same plain data
        // from it.
        expectSameFrames(plainFrames(reloaded), expected);
        const Bytes file = readFile(name);
        EXPECT_EQ(slice(file, file.size() - audio.size(), audio.size()), audio);
    }
}
