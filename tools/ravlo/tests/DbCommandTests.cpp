// SPDX-License-Identifier: MIT
//
// `ravlo db` end to end, with mutagen (an independent ID3 reader) as the
// judge of the file it writes.

#include "DatabaseFixture.h"
#include "RavloProgram.h"
#include "testsupport/Hex.h"
#include "testsupport/Process.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace ravlo::test;
using nlohmann::json;

// Debian's mutagen lives with the system interpreter, not the first python3
// on PATH.
constexpr char kPython[] = "/usr/bin/python3";

// What one run of the program leaves to check. exitCode starts at -1, which no test here expects,
// so an Outcome that was never filled in cannot pass for a result.
struct Outcome {
    int exitCode = -1;
    std::string out;
};

// Output parsed as JSON must not carry the program's messages.
Outcome outcomeOf(const std::string& command) {
    Outcome r;
    // Only standard output is kept. Tests that check the wording of an error call run directly,
    // without this argument.
    r.exitCode = run(command, &r.out, StandardError::discarded);
    return r;
}

// Quoted for the shell, so a build folder with spaces in its path still works.
std::string ravlo() {
    return shellQuoted(RavloProgram());
}

class CommandLineTest : public ::testing::Test {
protected:
    // The name contains spaces, so each command line has to pass it through shellQuoted. Nothing
    // is created here; the first add in a test makes the file.
    std::string db() const { return dir.file("Thumbs Quillet Dialogs.db"); }
    // The options go onto the command line unquoted, so one string can carry several switches. A
    // value with spaces in it would need its own quotes.
    Outcome add(const std::string& file, const std::string& dataFile,
                const std::string& options = "") {
        return outcomeOf(ravlo() + " db add " + shellQuoted(db()) + " " + shellQuoted(file) +
                         " --data-file " + shellQuoted(dataFile) + " " + options);
    }
    // A fatal failure in SetUp keeps the test body from running, so a missing program is reported
    // once, not as a row of odd exit codes.
    void SetUp() override { ASSERT_TRUE(RavloProgramBuilt()) << RavloProgram() << " is not built"; }
    // GoogleTest builds a new fixture for each test, so no test sees another's database.
    ScratchDir dir;
};

TEST_F(CommandLineTest, DatabaseWrittenByRavloReadsBackInMutagen) {
    // Checked first, so that a missing Python module is not mistaken for a bad database further
    // down.
    if (outcomeOf(std::string(kPython) + " -c 'import mutagen.id3'").exitCode != 0)
        GTEST_FAIL() << "python3-mutagen is not installed (scripts/install-deps installs it)";

    // One add and what must come of it: options is the input, while id, compressed and the two
    // values are what the written file must then hold.
    struct Entry {
        std::string name;
        std::size_t fileSize;
        Bytes data;
        std::string options;
        std::string id;
        bool compressed;
        std::string value1, value2;
    };
    // The first two entries give no options and so pin the defaults: SESC, compressed, both values
    // -1. The third overrides all of them. The second name puts a space and a non-ASCII letter
    // through the shell and the catalogue.
    const std::vector<Entry> entries = {
        {"a.mp3", 4000, patternBytes(350, 1), "", "SESC", true, "-1", "-1"},
        {"Ä b.flac", 12345, patternBytes(2000, 2), "", "SESC", true, "-1", "-1"},
        {"c.wav", 7, patternBytes(90, 3), "--no-compress --id THMB --value1 5 --value2 -7", "THMB",
         false, "5", "-7"},
    };
    std::string catalogue;
    // Each pass is a separate run that loads the file the previous one saved, so the final check
    // also shows that earlier entries survive later adds.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const std::string file = dir.write(e.name, e.fileSize);
        const std::string data = dir.write("data" + std::to_string(i), e.data);
        const Outcome r = add(file, data, e.options);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(r.out, "LoadFromFile: True\nAddEntry: True\nSaveToFile: True\n");
        // Four lines an entry, each ended by CR LF: path, size of the audio file, first value,
        // second value. The third entry gives its path, then 7, 5 and -7.
        catalogue += file + "\r\n" + std::to_string(e.fileSize) + "\r\n" + e.value1 + "\r\n" +
                     e.value2 + "\r\n";
    }

    const Outcome py = outcomeOf(std::string(kPython) + " " +
                                 shellQuoted(std::string(RAVLO_SOURCE_DIR) +
                                             "/tools/ravlo/tests/read_database_with_mutagen.py") +
                                 " " + shellQuoted(db()));
    // Fatal, because json::parse would throw on the output of a failed script.
    ASSERT_EQ(py.exitCode, 0) << py.out;
    const json tag = json::parse(py.out);
    EXPECT_EQ(tag["version"], json::array({2, 3, 0}));
    const json& frames = tag["frames"];
    // One frame for each entry plus the catalogue: four here. Fatal, since the loop below indexes
    // up to the last of them.
    ASSERT_EQ(frames.size(), entries.size() + 1);
    EXPECT_EQ(frames[0]["id"], "CATA");
    EXPECT_EQ(frames[0]["raw_flags"], 0);
    // Compared byte for byte, so the order of the entries, the line ends and the encoding of the
    // names all count.
    EXPECT_EQ(frames[0]["data_hex"], hexOf(Bytes(catalogue.begin(), catalogue.end())));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        // The catalogue takes index 0, which moves entry i to index i + 1.
        const json& f = frames[i + 1];
        EXPECT_EQ(f["id"], entries[i].id);
        // Version 3's compression flag: the data is stored deflated with its
        // plain size in front, and mutagen inflates it to the bytes added.
        EXPECT_EQ((f["raw_flags"].get<int>() & 0x0080) != 0, entries[i].compressed);
        EXPECT_EQ(f["data_hex"], hexOf(entries[i].data));
    }
}

TEST_F(CommandLineTest, ReadListAndRepeatedAdd) {
    const std::string audio = dir.write("a.mp3", 500);
    const std::string data = dir.write("data", patternBytes(350, 4));
    ASSERT_EQ(add(audio, data).exitCode, 0);

    // Same size again: nothing to do, reported as False and exit 1; --force rewrites.
    Outcome r = add(audio, data);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "LoadFromFile: True\nAddEntry: False\n");
    EXPECT_EQ(add(audio, data, "--force").exitCode, 0);
    // Empty data is refused.
    EXPECT_EQ(add(dir.write("b.mp3", 1), dir.write("empty", 0)).exitCode, 1);

    const std::string out = dir.file("out.bin");
    r = outcomeOf(ravlo() + " db read " + shellQuoted(db()) + " " + shellQuoted(audio) + " --out " +
                  shellQuoted(out));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "LoadFromFile: True\nReadEntry: True\nFrameID: SESC\nUserValue1: -1\n"
                     "UserValue2: -1\nSize: 350\n");
    // The entry is stored compressed, yet both the printed size and the file written are the plain
    // 350 bytes.
    EXPECT_EQ(readFile(out), patternBytes(350, 4));

    // b.mp3 exists on disk but not in the database: loading succeeds and only the lookup fails.
    r = outcomeOf(ravlo() + " db read " + shellQuoted(db()) + " " +
                  shellQuoted(dir.write("b.mp3", 1)));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "LoadFromFile: True\nReadEntry: False\n");

    r = outcomeOf(ravlo() + " db list " + shellQuoted(db()) + " --json");
    ASSERT_EQ(r.exitCode, 0);
    const json list = json::parse(r.out);
    EXPECT_EQ(list["entry_count"], 1);
    ASSERT_EQ(list["entries"].size(), 1u);
    const json& e = list["entries"][0];
    EXPECT_EQ(e["name"], audio);
    // The size of the audio file when it was added, not of the data stored for it, which is
    // data_size below.
    EXPECT_EQ(e["stored_size"], 500);
    EXPECT_EQ(e["user_value1"], -1);
    EXPECT_EQ(e["frame_id"], "SESC");
    EXPECT_EQ(e["data_size"], 350);
    EXPECT_EQ(e["compressed"], true);

    // Usage errors exit 2.
    EXPECT_EQ(
        outcomeOf(ravlo() + " db add " + shellQuoted(db()) + " " + shellQuoted(audio)).exitCode, 2);
    // The database alone is not enough: read also needs the audio file whose entry is wanted.
    EXPECT_EQ(outcomeOf(ravlo() + " db read " + shellQuoted(db())).exitCode, 2);
}

// Failures say why: a database name that is no file, an entry refused;
// names from the database reach the terminal escaped, and in JSON whole.
TEST_F(CommandLineTest, FailuresSayWhyAndNamesAreEscaped) {
    std::string out;
    EXPECT_EQ(run(ravlo() + " db list " + shellQuoted(dir.file("typo.db")), &out), 1);
    EXPECT_NE(out.find("typo.db: cannot read: No such file or directory"), std::string::npos)
        << out;
    EXPECT_EQ(run(ravlo() + " db list " + shellQuoted(dir.path().string()), &out), 1);
    EXPECT_NE(out.find("is a folder"), std::string::npos) << out;

    const std::string data = dir.write("data", patternBytes(64, 3));
    const std::string song = dir.write("song.mp3", 10);
    struct Refusal {
        std::string file;
        std::string dataFile;
        std::string options;
        const char* says;
    };
    // The first refusal below depends on this entry: song.mp3 is still 10 bytes, so adding it
    // again finds the same size.
    ASSERT_EQ(add(song, data).exitCode, 0);
    const Refusal refusals[] = {
        {song, data, "", "there already with the file's present size (--force rewrites it)"},
        {dir.write("b.mp3", 1), dir.write("empty", 0), "", "the data file is empty"},
        {dir.write("c.mp3", 1), data, "--id AB", "is no frame identifier"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.says);
        EXPECT_EQ(run(ravlo() + " db add " + shellQuoted(db()) + " " + shellQuoted(r.file) +
                          " --data-file " + shellQuoted(r.dataFile) + " " + r.options,
                      &out),
                  1);
        EXPECT_NE(out.find(r.says), std::string::npos) << out;
    }

    // The escape sequence would turn a terminal's text red if it were printed raw.
    const std::string odd = dir.write("red\x1b[31mname.mp3", 10);
    ASSERT_EQ(add(odd, data).exitCode, 0);
    Outcome listed = outcomeOf(ravlo() + " db list " + shellQuoted(db()));
    EXPECT_EQ(listed.out.find('\x1b'), std::string::npos) << listed.out;
    // The doubled backslash makes this four printable characters, \x1b, in place of the single
    // control byte.
    EXPECT_NE(listed.out.find("red\\x1b[31mname.mp3"), std::string::npos) << listed.out;
    listed = outcomeOf(ravlo() + " db list --json " + shellQuoted(db()));
    const json list = json::parse(listed.out);
    // song.mp3 and the odd name only: the three refused adds left no entry behind.
    ASSERT_EQ(list["entries"].size(), 2u);
    EXPECT_EQ(list["entries"][1]["name"], odd);
}

// Entry n's data is frame n + 1 only behind a catalogue in frame 1; list must
// not show another frame as an entry's, just as read does not.
TEST_F(CommandLineTest, ListPairsNoFrameWithAnEntryWhenTheCatalogueIsNotFrameOne) {
    const std::string audio = dir.write("a.mp3", 500);
    const std::string catalogue = audio + "\r\n500\r\n-1\r\n-1\r\n";
    // Must be the same name that db() returns, since the tag is saved there below.
    dir.write("Thumbs Quillet Dialogs.db", 0);
    Tid3v2tag tag;
    // The order matters: SESC is added first, which pushes the catalogue to frame 2.
    for (const auto& [id, text] :
         {std::pair<std::string, std::string>{"SESC", "not a's samples"}, {"CATA", catalogue}}) {
        const auto k = tag.FrameIndex.AddFrame(id);
        auto stream = streamOf(Bytes(text.begin(), text.end()));
        stream->SetPosition(0);
        ASSERT_EQ(tag.SetFrameData(k, *stream, 0, false), fdOK);
    }
    ASSERT_EQ(tag.SaveToFile(db(), 3, 0, 0), 0);

    Outcome r = outcomeOf(ravlo() + " db list " + shellQuoted(db()) + " --json");
    ASSERT_EQ(r.exitCode, 0);
    const json list = json::parse(r.out);
    // Frames are counted from 1 here, so the second one added is reported as 2.
    EXPECT_EQ(list["catalog_frame"], 2);
    ASSERT_EQ(list["entries"].size(), 1u);
    const json& e = list["entries"][0];
    EXPECT_EQ(e["name"], audio);
    EXPECT_EQ(e["stored_size"], 500);
    // By the n + 1 rule entry 1 would get frame 2, which here is the catalogue itself. Name and
    // size still come from the catalogue, but the fields taken from a data frame must be null.
    EXPECT_TRUE(e["frame_id"].is_null());
    EXPECT_TRUE(e["data_size"].is_null());

    r = outcomeOf(ravlo() + " db list " + shellQuoted(db()));
    EXPECT_NE(r.out.find("CatalogFrame: 2"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("SESC"), std::string::npos) << r.out;
    EXPECT_EQ(
        outcomeOf(ravlo() + " db read " + shellQuoted(db()) + " " + shellQuoted(audio)).exitCode,
        1);
}

// delete and prune take entries out and write the rest back; the last one
// gone, the database file goes too (no tag without frames is written).
TEST_F(CommandLineTest, DeleteAndPrune) {
    std::vector<std::string> audio;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) {
        audio.push_back(dir.write(name, 500));
        ASSERT_EQ(
            add(audio.back(), dir.write(std::string("data-") + name, patternBytes(90, 1))).exitCode,
            0);
    }
    // Runs list afresh on each call, so it shows what the last command saved to disk, in the order
    // of the entries.
    const auto names = [&] {
        const json list =
            json::parse(outcomeOf(ravlo() + " db list --json " + shellQuoted(db())).out);
        std::vector<std::string> out;
        for (const auto& e : list["entries"])
            out.push_back(e["name"]);
        return out;
    };
    const auto command = [&](const std::string& args) {
        return outcomeOf(ravlo() + " db " + args);
    };

    Outcome r = command("delete " + shellQuoted(db()) + " " + shellQuoted(audio[1]));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "LoadFromFile: True\nDeleteEntry: True\nSaveToFile: True\n");
    EXPECT_EQ(names(), (std::vector<std::string>{audio[0], audio[2], audio[3]}));
    // The entry is already gone, so nothing is saved: the output stops before a SaveToFile line.
    r = command("delete " + shellQuoted(db()) + " " + shellQuoted(audio[1]));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "LoadFromFile: True\nDeleteEntry: False\n");

    // Two ways for an entry to go stale: a.mp3 no longer exists, and d.mp3 is now 501 bytes
    // against the 500 stored. c.mp3 is unchanged and stays.
    std::filesystem::remove(audio[0]);
    dir.write("d.mp3", 501);
    r = command("prune " + shellQuoted(db()));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "LoadFromFile: True\nPruneEntries: 2\nSaveToFile: True\n");
    EXPECT_EQ(names(), (std::vector<std::string>{audio[2]}));
    // Declared outside the block so that it outlives d, which is destroyed before the next command
    // works on the same file.
    ReadResult kept;
    {
        TThumbDatabase d;
        d.LoadFromFile(db());
        kept = readEntry(d, audio[2]);
    }
    EXPECT_TRUE(kept.found);
    EXPECT_EQ(kept.data, patternBytes(90, 1));

    r = command("delete " + shellQuoted(db()) + " " + shellQuoted(audio[2]));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "LoadFromFile: True\nDeleteEntry: True\nRemoved: no entries left\n");
    EXPECT_FALSE(std::filesystem::exists(db()));

    // A database that is not there is an error, not an empty one.
    EXPECT_EQ(command("prune " + shellQuoted(db())).exitCode, 1);
    EXPECT_EQ(command("delete " + shellQuoted(db()) + " " + shellQuoted(audio[2])).exitCode, 1);
    // The missing argument is a usage error, 2, even though the database is gone as well, which
    // alone would give 1.
    EXPECT_EQ(command("delete " + shellQuoted(db())).exitCode, 2);
}

} // namespace
