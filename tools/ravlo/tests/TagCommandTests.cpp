// SPDX-License-Identifier: MIT
//
// The `ravlo tag` subcommands, run as a user would run them.

#include "RavloProgram.h"
#include "TestUtil.h"
#include "tags/id3v2.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace ravlo::test;

namespace {

// Runs the built program's `tag` subcommands through the shell and judges them by exit code,
// printed text and the bytes left on disk. The tests share no state: each starts from its own copy
// of the tagged sample, and the file itself carries changes from one command to the next. State is
// read back through `dump --json`, or by loading the file with the tag library, so that a write is
// not judged only by what the command said about it.
const std::string kRavlo = RavloProgram();

class TagCli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RavloProgramBuilt()) << kRavlo << " is not built";
        file_ = dir_.path("song.mp3");
        writeFile(file_, readFile(std::string(RAVLO_SOURCE_DIR) + "/samples/tagged.mp3"));
    }
    // `args` goes into the command line unquoted, so a value with spaces needs its own quotes, as
    // 'ff e0 00' has below.
    int ravlo(const std::string& args, std::string* out = nullptr) {
        return run(kRavlo + " tag " + args, out);
    }
    // A failing exit is recorded but does not stop here; output that is no JSON then makes parse()
    // throw, which ends the test.
    nlohmann::json dump() {
        std::string out;
        EXPECT_EQ(ravlo("dump --json " + file_, &out), 0) << out;
        return nlohmann::json::parse(out);
    }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        // The document needs a name: looping over a member of a temporary would leave the range
        // dangling.
        const auto j = dump();
        for (const auto& f : j["frames"]) {
            out.push_back(f["id"]);
        }
        return out;
    }

    TempDir dir_;
    std::string file_;
};

} // namespace

TEST_F(TagCli, DumpShowsHeldAndPlainData) {
    const auto j = dump();
    EXPECT_EQ(j["result"], 0);
    EXPECT_EQ(j["loaded"], true);
    EXPECT_EQ(j["version"], 3);
    // The sizes are the file's: the header's syncsafe size, and the padding
    // that the frames leave of it, all zero bytes.
    const Bytes file = readFile(file_);
    // A syncsafe size has seven bits to a byte, hence the shifts by 21, 14 and 7: bytes 0, 0, 2, 1
    // mean 2 * 128 + 1 = 257. It leaves out the tag's own 10-byte header.
    const std::size_t tagSize = std::size_t(file[6]) << 21 | std::size_t(file[7]) << 14 |
                                std::size_t(file[8]) << 7 | std::size_t(file[9]);
    EXPECT_EQ(j["tag_size"].get<std::size_t>(), tagSize);
    std::size_t framesEnd = 10;
    for (const auto& f : j["frames"]) {
        const bool compressed = (f["frame_flags"][1].get<int>() & ffCompression) != 0;
        // Each frame has a 10-byte header, and a compressed one four more bytes that the reported
        // size leaves out.
        framesEnd += 10 + (compressed ? 4 : 0) + f["size"].get<std::size_t>();
    }
    // Must stop the test here: the sizes are unsigned, so a larger framesEnd would wrap the
    // subtractions below to huge values.
    ASSERT_LE(framesEnd, 10 + tagSize);
    EXPECT_EQ(j["padding"].get<std::size_t>(), 10 + tagSize - framesEnd);
    EXPECT_GT(j["padding"].get<std::size_t>(), 0u);
    EXPECT_EQ(slice(file, framesEnd, 10 + tagSize - framesEnd),
              repeat(0, 10 + tagSize - framesEnd));
    const auto& frames = j["frames"];
    ASSERT_EQ(frames.size(), 4u);
    const auto& sesc = frames[3];
    EXPECT_EQ(sesc["id"], "SESC");
    EXPECT_EQ(sesc["frame_flags"], nlohmann::json({0, 9}));
    EXPECT_EQ(sesc["plain_size"], 2000);
    // SESC is stored in another form than its plain data, so the hashes differ; the first frame is
    // stored as it is, so they agree.
    EXPECT_NE(sesc["held_sha256"], sesc["plain_sha256"]);
    EXPECT_EQ(frames[0]["held_sha256"], frames[0]["plain_sha256"]);
}

TEST_F(TagCli, SetDeleteAndSaveChangeTheFile) {
    std::string out;
    // The data is an encoding byte 00 and "New". The existing TIT2 is replaced where it stands, so
    // it stays first in the list below.
    ASSERT_EQ(ravlo("set " + file_ + " TIT2 --data-hex 004e6577", &out), 0) << out;
    // The lower-case id ends up as PRIV, appended last. ff e0 looks like an MPEG sync, the pattern
    // that unsynchronisation breaks up.
    ASSERT_EQ(ravlo("set " + file_ + " priv --data-hex 'ff e0 00' --compress --unsync", &out), 0)
        << out;
    EXPECT_EQ(ids(), (std::vector<std::string>{"TIT2", "TPE1", "COMM", "SESC", "PRIV"}));
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(file_, 0), 0);
    // This helper counts frames from 1, while the JSON array starts at 0: both mean TIT2 here.
    EXPECT_EQ(held(tag, 1), (Bytes{0x00, 'N', 'e', 'w'}));
    ASSERT_EQ(ravlo("delete " + file_ + " TPE1", &out), 0) << out;
    ASSERT_EQ(ravlo("save " + file_ + " --version 4 --crc --padding-mode 2", &out), 0) << out;
    const auto j = dump();
    EXPECT_EQ(j["version"], 4);
    // 0x20 is the CRC bit of the ID3v2.4 extended header flags.
    EXPECT_EQ(j["extended_flags"], 0x20);
    EXPECT_EQ(j["frames"].size(), 4u);
    // With TPE1 gone, PRIV has moved from index 4 to 3. Its plain size is still the three bytes
    // given, whatever compression and unsynchronisation made of them.
    EXPECT_EQ(j["frames"][3]["plain_size"], 3);
    const Bytes file = readFile(file_);
    // Padding mode 2 rounds up the whole file, audio included, not just the tag.
    EXPECT_EQ(file.size() % 4096, 0u);
}

TEST_F(TagCli, ExitCodes) {
    // 2 stands for a command line that is refused, 1 for a well-formed command that fails on the
    // file, such as deleting a frame it lacks.
    const struct {
        std::string args;
        int exit;
    } cases[] = {
        {"dump " + dir_.path("missing.mp3"), 1},
        {"set " + file_ + " TI-2 --data-hex 00", 2},
        {"set " + file_ + " TIT2", 2},
        {"set " + file_ + " TIT2 --data-hex 0g", 2},
        {"save " + file_ + " --version 2", 2},
        {"delete " + file_ + " XXXX", 1},
        {"frobnicate", 2},
        {"--help", 0},
        {"save --help", 0},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(ravlo(c.args, &out), c.exit) << c.args << "\n" << out;
    }
}

TEST_F(TagCli, SaveOfAFileOpenInAnotherProgramChangesNothingAndSaysWhy) {
    const Bytes before = readFile(file_);
    std::string out;
    {
        // A player or a recorder has the file open.
        const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        // The descriptor is close-on-exec, so the program does not inherit it and the holder is a
        // different process.
        ASSERT_GE(fd, 0);
        const int exit = ravlo("save " + file_ + " --version 4", &out);
        ::close(fd);
        // A save that went through means the open file could not be noticed here, so there is
        // nothing to test. The descriptor is already closed when the skip returns.
        if (exit == 0 && out.find("SaveToFile: 0x0000") != std::string::npos) {
            GTEST_SKIP() << "no write leases on this file system";
        }
        EXPECT_EQ(exit, 1) << out;
    }
    EXPECT_NE(out.find("SaveToFile: 0x0700"), std::string::npos) << out;
    EXPECT_NE(out.find("nothing saved: the file is open in another program"), std::string::npos)
        << out;
    EXPECT_EQ(readFile(file_), before);
    // The same command works once the descriptor is closed, so the open file was what stopped it.
    ASSERT_EQ(ravlo("save " + file_ + " --version 4", &out), 0) << out;
}

TEST_F(TagCli, SetOnAFileThatTakesNoTagInFrontChangesNothingAndSaysWhy) {
    // The first file begins with an MP4 `ftyp` box; the second has a valid tag, but only after
    // 2047 zero bytes.
    const struct {
        const char* name;
        Bytes bytes;
        const char* why;
    } cases[] = {
        {"song.m4a", Bytes{0, 0, 0, 0x18} + text("ftypM4A ") + noise(500), "takes no ID3v2 tag"},
        {"garbage.mp3", repeat(0, 2047) + tag(3, 0, frameV3("TIT2", text("\x03t"))) + noise(500),
         "behind other bytes"},
    };
    for (const auto& c : cases) {
        const std::string name = dir_.path(c.name);
        writeFile(name, c.bytes);
        std::string out;
        EXPECT_EQ(ravlo("set " + name + " TIT2 --data-hex 0361", &out), 1) << out;
        EXPECT_NE(out.find("nothing saved: "), std::string::npos) << out;
        EXPECT_NE(out.find(c.why), std::string::npos) << out;
        EXPECT_EQ(readFile(name), c.bytes) << c.name;
    }
}

// Every result code is printed with its meaning, for loads and saves.
TEST_F(TagCli, ResultCodesComeWithTheirMeaning) {
    const std::string v22 = dir_.path("v22.mp3");
    writeFile(v22, tagHeader(2, 0, 0) + repeat(0x11, 20));
    // The header announces 500 bytes and only 20 follow.
    const std::string short_ = dir_.path("short.mp3");
    writeFile(short_, tagHeader(3, 0, 500) + repeat(0x00, 20));
    // `expected` is looked for as a substring and stops partway through most messages, so their
    // endings can change freely.
    const struct {
        std::string args;
        int exit;
        const char* expected;
    } cases[] = {
        {"dump " + v22, 1, "Result: 0x1100 (the tag's major version is neither 3 nor 4 (ID3v2.2"},
        {"dump " + short_, 1, "Result: 0x2000 (the tag is larger than the file"},
        {"save " + short_, 1, "LoadFromFile: 0x2000 (the tag is larger than the file"},
        {"set " + v22 + " TXXX --data-hex 00", 1, "LoadFromFile: 0x1100 (the tag's major"},
        {"save " + file_, 0, "SaveToFile: 0x0000 (done)"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(ravlo(c.args, &out), c.exit) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.args << "\n" << out;
    }
    std::string out;
    ravlo("dump --json " + v22, &out);
    // Comparing with the library's own text keeps the JSON and the library from drifting apart.
    EXPECT_EQ(nlohmann::json::parse(out)["result_text"],
              TagResultText(idrBadVersion, TTagOperation::Load));
}
