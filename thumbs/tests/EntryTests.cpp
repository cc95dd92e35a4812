// SPDX-License-Identifier: MIT
//
// Entries in memory: adding, finding, reading and updating, before anything
// is saved.

#include "DatabaseFixture.h"
#include "platform/io/CaseFolding.h"
#include "platform/io/ConvertError.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace ravlo::test;

// Each test gets a scratch directory and a database loaded from a path in it where no file exists
// yet. An entry takes four lines of Catalog (name, size, two user values) and one frame. As frame
// 1 is the catalogue, entry n owns the lines from index 4(n-1) on and frame n+1; the literal
// indices and frame numbers in the tests follow from that.
class EntryTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test works on a database that
    // did not load.
    void SetUp() override { ASSERT_TRUE(db.LoadFromFile(dir.file("Thumbs Quillet Dialogs.db"))); }

    // Goes through DatabaseTag on each call, so a test sees the index the database uses at that
    // moment, also after LoadFromFile or Rebuild.
    TFrameIndex& frames() { return db.DatabaseTag->FrameIndex; }

    // Declared before db and therefore destroyed after it: the directory outlives the database
    // that was loaded from it.
    ScratchDir dir;
    TThumbDatabase db;
};

TEST_F(EntryTest, MissingFileGivesEmptyDatabaseWithCatalogueFrame) {
    EXPECT_EQ(db.EntryCount, 0);
    EXPECT_TRUE(db.Catalog.empty());
    EXPECT_EQ(db.DatabaseFileName, dir.file("Thumbs Quillet Dialogs.db"));
    ASSERT_EQ(frames().FrameCount, 1u);
    EXPECT_EQ(frames().GetFrameID(1), "CATA");
    EXPECT_EQ(frames().GetFrameSize(1), 0);

    // Loading the missing file again keeps the one catalogue frame.
    EXPECT_TRUE(db.LoadFromFile(dir.file("Thumbs Quillet Dialogs.db")));
    EXPECT_EQ(frames().FrameCount, 1u);
}

TEST_F(EntryTest, AddedEntryIsCataloguedAndCompressed) {
    const std::string audio = dir.write("song.mp3", 3000);
    const Bytes data = patternBytes(700, 1);
    ASSERT_TRUE(addEntry(db, audio, data));

    // The name line holds the path just as the caller gave it, folder included; the two -1 are the
    // default user values of addEntry.
    EXPECT_EQ(db.Catalog, (std::vector<std::string>{audio, "3000", "-1", "-1"}));
    EXPECT_EQ(db.EntryCount, 1);
    ASSERT_EQ(frames().FrameCount, 2u);
    EXPECT_EQ(frames().GetFrameID(2), "SESC");
    // GetCompression tells what the frame declares, IsCompressed whether the bytes it holds at the
    // moment are deflated. The two agree after adding and part after the read below.
    EXPECT_TRUE(frames().GetCompression(2));
    EXPECT_TRUE(frames().IsCompressed(2));
    EXPECT_LT(frames().GetFrameSize(2), 700);

    const ReadResult r = readEntry(db, audio);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.data, data);
    EXPECT_EQ(r.frameID, "SESC");
    EXPECT_EQ(r.value1, -1);
    EXPECT_EQ(r.value2, -1);
    // The stream went in standing behind its two filler bytes; it comes back rewound, so a caller
    // can read the data at once.
    EXPECT_EQ(r.position, 0);
    // Reading leaves the data plain while the frame still declares compression.
    EXPECT_FALSE(frames().IsCompressed(2));
    EXPECT_TRUE(frames().GetCompression(2));
}

TEST_F(EntryTest, UncompressedEntryKeepsItsIdentifierAndValues) {
    const std::string audio = dir.write("clip.flac", 10);
    // The zero would end a C string, and 0xFF followed by 0xE0 is a pair that ID3v2
    // unsynchronisation splits with an extra zero. All six bytes must come back as they are.
    const Bytes data = {1, 2, 3, 0, 0xFF, 0xE0};
    const std::int64_t big = std::int64_t{1} << 40; // beyond 32 bits: must survive
    ASSERT_TRUE(addEntry(db, audio, data, false, false, "thmb", big, -big));
    // Identifiers are stored in upper case: "thmb" went in.
    EXPECT_EQ(frames().GetFrameID(2), "THMB");
    EXPECT_FALSE(frames().GetCompression(2));

    const ReadResult r = readEntry(db, audio);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.data, data);
    EXPECT_EQ(r.frameID, "THMB");
    EXPECT_EQ(r.value1, big);
    EXPECT_EQ(r.value2, -big);
}

// A name whose case-swapped twin leads to the same file: what a folder that
// folds case shows for every name. A link stands in for such a file system.
std::string foldingName(ScratchDir& dir, const std::string& name, std::size_t size) {
    const std::string path = dir.write(name, size);
    const std::filesystem::path file(path);
    // The target is a bare file name, so it resolves in the link's own folder: beside "track
    // 01.mp3" a link "TRACK 01.MP3" leads back to it. create_symlink throws if that twin already
    // exists.
    std::filesystem::create_symlink(
        file.filename(), file.parent_path() / ravlo::io::SwappedCaseName(file.filename().string()));
    return path;
}

// One entry is stored, and each row asks for it through another file. Name and size must both
// agree; case is ignored only if the folder of the file asked for folds it, whatever the folder of
// the stored file does.
TEST_F(EntryTest, NamesMatchWithoutFolderAndWithoutCaseWhereTheFolderFoldsIt) {
    std::filesystem::create_directory(dir.path() / "other");
    std::filesystem::create_directory(dir.path() / "folding");
    const std::string audio = dir.write("Track 01.MP3", 4321);
    ASSERT_TRUE(addEntry(db, audio, patternBytes(50, 2)));

    struct Case {
        std::string name;
        std::size_t size;
        bool folding; // the name's folder folds case
        // The entry's number counted from 1, as FindEntry returns it, or 0 for no entry.
        std::int64_t expected;
    };
    const Case cases[] = {
        {"other/Track 01.MP3", 4321, false, 1}, // other folder, same size
        {"other/track 01.mp3", 4321, false, 0}, // other case: another file here
        {"folding/track 01.mp3", 4321, true, 1}, {"folding/TRACK 01.Mp3", 4321, true, 1},
        {"other/Track 01.MP3", 4322, false, 0}, // same name, other size
        {"other/Track 02.MP3", 4321, false, 0}, // other name
        {"other/Track 01.MP", 4321, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            c.folding ? foldingName(dir, c.name, c.size) : dir.write(c.name, c.size);
        EXPECT_EQ(db.FindEntry(path), c.expected);
        // Removes the link only; the file written for the row stays.
        if (c.folding)
            std::filesystem::remove(
                std::filesystem::path(path).parent_path() /
                ravlo::io::SwappedCaseName(std::filesystem::path(path).filename().string()));
    }
    EXPECT_EQ(db.FindEntry(dir.file("other/missing.mp3")), 0);
}

// Both files have 500 bytes, so case alone separates them. Were it ignored here, the second add
// would count as an unchanged duplicate and be refused.
TEST_F(EntryTest, NamesThatDifferOnlyInCaseAreTwoEntriesWhereTheFolderTellsThemApart) {
    const std::string upper = dir.write("Intro.wav", 500);
    const std::string lower = dir.write("intro.wav", 500);
    ASSERT_TRUE(addEntry(db, upper, patternBytes(60, 1)));
    ASSERT_TRUE(addEntry(db, lower, patternBytes(60, 2)));
    EXPECT_EQ(db.EntryCount, 2);
    EXPECT_EQ(readEntry(db, upper).data, patternBytes(60, 1));
    EXPECT_EQ(readEntry(db, lower).data, patternBytes(60, 2));
}

TEST_F(EntryTest, NonAsciiNamesMatchByLocaleCaseWhereTheFolderFoldsIt) {
    std::filesystem::create_directory(dir.path() / "b");
    const std::string stored = dir.write("äudio.MP3", 99);
    ASSERT_TRUE(addEntry(db, stored, patternBytes(40, 3)));
    EXPECT_EQ(db.FindEntry(foldingName(dir, "b/ÄUDIO.mp3", 99)), 1);
    EXPECT_EQ(db.FindEntry(foldingName(dir, "b/ÉTÉ.mp3", 99)), 0);
    // No twin was linked for this exact name, so the folder tells case apart and the stored
    // small-letter name means another file.
    EXPECT_EQ(db.FindEntry(dir.write("b/ÄUDIO.MP3", 99)), 0);

    const std::string greek = dir.write("σίσυφος.ogg", 5);
    ASSERT_TRUE(addEntry(db, greek, patternBytes(40, 4)));
    // Greek has two small sigmas, σ and the word-final ς, but one capital Σ. Lowering the capitals
    // letter by letter would end the name in σ and miss the stored ς, so both forms have to
    // compare equal.
    EXPECT_EQ(db.FindEntry(foldingName(dir, "b/ΣΊΣΥΦΟΣ.ogg", 5)), 2);
}

TEST_F(EntryTest, ReadingCanLeaveTheEntryAsStored) {
    const std::string audio = dir.write("a.mp3", 100);
    const Bytes data = patternBytes(900, 3);
    ASSERT_TRUE(addEntry(db, audio, data));
    const auto storedSize = frames().GetFrameSize(2);
    db.KeepEntriesAsStored = true;
    // Two rounds, because a first read that inflated the frame in place would still return the
    // right data; the checks after it and the second read show that the stored form is untouched.
    for (int read = 0; read < 2; ++read) {
        const ReadResult r = readEntry(db, audio);
        EXPECT_TRUE(r.found);
        EXPECT_EQ(r.data, data);
        EXPECT_TRUE(frames().IsCompressed(2));
        EXPECT_EQ(frames().GetFrameSize(2), storedSize);
    }
}

TEST_F(EntryTest, ChangedSizeMakesTheEntryStale) {
    const std::string audio = dir.write("a.mp3", 100);
    ASSERT_TRUE(addEntry(db, audio, patternBytes(80, 5)));
    // The catalogue still says 100 while the file now has 101 bytes, so the entry no longer speaks
    // for this file.
    dir.write("a.mp3", 101);
    EXPECT_EQ(db.FindEntry(audio), 0);
    const ReadResult r = readEntry(db, audio);
    EXPECT_FALSE(r.found);
    EXPECT_TRUE(r.data.empty());

    std::filesystem::remove(audio);
    EXPECT_FALSE(readEntry(db, audio).found);
}

TEST_F(EntryTest, AddingACataloguedFileUpdatesOnlyWhenNeededOrForced) {
    const std::string audio = dir.write("a.mp3", 100);
    const Bytes first = patternBytes(300, 6);
    ASSERT_TRUE(addEntry(db, audio, first));
    const std::vector<std::string> catalogue = db.Catalog;

    // Unchanged size: refused, nothing changes.
    EXPECT_FALSE(addEntry(db, audio, patternBytes(300, 7)));
    EXPECT_EQ(db.Catalog, catalogue);
    EXPECT_EQ(readEntry(db, audio).data, first);

    // Forced: rewritten, still one entry.
    const Bytes forced = patternBytes(200, 8);
    EXPECT_TRUE(addEntry(db, audio, forced, true, true, "SESC", 7, 8));
    EXPECT_EQ(db.EntryCount, 1);
    EXPECT_EQ(frames().FrameCount, 2u);
    ReadResult r = readEntry(db, audio);
    EXPECT_EQ(r.data, forced);
    EXPECT_EQ(r.value1, 7);
    EXPECT_EQ(r.value2, 8);

    // Changed size: data and all four lines replaced.
    std::filesystem::create_directory(dir.path() / "elsewhere");
    const std::string moved = dir.write("elsewhere/a.mp3", 150);
    const Bytes changed = patternBytes(900, 9);
    EXPECT_TRUE(addEntry(db, moved, changed));
    // Adding also recognises an entry whose size is out of date, which FindEntry does not:
    // "elsewhere/a.mp3" with 150 bytes takes over the entry of "a.mp3" with 100. The user values
    // fall back from 7 and 8 to the -1 passed this time.
    EXPECT_EQ(db.Catalog, (std::vector<std::string>{moved, "150", "-1", "-1"}));
    r = readEntry(db, moved);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.data, changed);
}

TEST_F(EntryTest, UpdatingTheFirstOfTwoEntriesLeavesTheSecondAlone) {
    const std::string one = dir.write("one.mp3", 10);
    const std::string two = dir.write("two.mp3", 20);
    const Bytes twoData = patternBytes(500, 11);
    ASSERT_TRUE(addEntry(db, one, patternBytes(400, 10)));
    ASSERT_TRUE(addEntry(db, two, twoData, false, false, "ABCD", 5, 6));
    // Index 4 is the second entry's name line.
    const std::vector<std::string> secondLines(db.Catalog.begin() + 4, db.Catalog.end());

    dir.write("one.mp3", 11);
    // Much longer than the 400 bytes it replaces, so the first frame's data changes size while the
    // frame behind it must keep its own.
    const Bytes newOne = patternBytes(1500, 12);
    ASSERT_TRUE(addEntry(db, one, newOne));

    EXPECT_EQ(std::vector<std::string>(db.Catalog.begin() + 4, db.Catalog.end()), secondLines);
    EXPECT_EQ(db.EntryCount, 2);
    EXPECT_EQ(readEntry(db, one).data, newOne);
    const ReadResult r = readEntry(db, two);
    EXPECT_EQ(r.data, twoData);
    EXPECT_EQ(r.frameID, "ABCD");
    EXPECT_EQ(r.value1, 5);
}

TEST_F(EntryTest, RefusedAdditionsChangeNothing) {
    const std::string audio = dir.write("a.mp3", 10);
    ASSERT_TRUE(addEntry(db, dir.write("first.mp3", 1), patternBytes(10, 1)));
    const std::vector<std::string> catalogue = db.Catalog;

    struct Case {
        const char* what;
        std::string fileName;
        Bytes data;
        std::string frameID;
    };
    const Case cases[] = {
        // The saver drops empty frames, which would shift later entries.
        {"empty data", audio, {}, "SESC"},
        {"short identifier", audio, {1}, "SES"},
        {"long identifier", audio, {1}, "SESCX"},
        {"bad character", audio, {1}, "SE-C"},
        // A line break would split the name over two catalogue lines.
        {"line break in name", dir.file("a\nb.mp3"), {1}, "SESC"},
        {"empty name", "", {1}, "SESC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(addEntry(db, c.fileName, c.data, true, false, c.frameID));
        EXPECT_EQ(db.Catalog, catalogue);
        // The catalogue frame and the first entry's frame. A refusal that came after a frame had
        // been added would leave a third one here and break the pairing of entries with frames.
        EXPECT_EQ(frames().FrameCount, 2u);
        EXPECT_EQ(db.EntryCount, 1);
    }
    // Empty data never replaces an entry's data either.
    dir.write("first.mp3", 2);
    TMemoryStream empty;
    // The file's size has changed from 1 to 2 and the update is forced, so the empty data is the
    // sole reason left to refuse.
    EXPECT_FALSE(db.UpdateEntry(dir.file("first.mp3"), empty, 0, 0, true));
    EXPECT_EQ(db.Catalog, catalogue);
}

TEST_F(EntryTest, UpdateEntryNeedsACataloguedFile) {
    const std::string audio = dir.write("a.mp3", 10);
    auto data = streamOf({1, 2, 3});
    EXPECT_FALSE(db.UpdateEntry(audio, *data, 0, 0, true));
    ASSERT_TRUE(addEntry(db, audio, {9, 9}));
    EXPECT_FALSE(db.UpdateEntry(audio, *data, 0, 0, false)); // size unchanged
    EXPECT_TRUE(db.UpdateEntry(audio, *data, 3, 4, true));
    const ReadResult r = readEntry(db, audio);
    // streamOf hands a stream over standing at its end, yet all three bytes must be stored.
    EXPECT_EQ(r.data, (Bytes{1, 2, 3}));
    EXPECT_EQ(r.value1, 3);
}

TEST_F(EntryTest, NameLinesAloneIdentifyEntries) {
    // A file called "1234" must not pick up the entry whose size line reads
    // 1234, even when its own size equals the line after (a user value).
    const std::string audio = dir.write("a.mp3", 1234);
    ASSERT_TRUE(addEntry(db, audio, patternBytes(30, 1), true, false, "SESC", 4, 4));
    const std::string numeric = dir.write("1234", 4);
    // The lines now read path, "1234", "4", "4". A search through every line would hit index 1 and
    // find the matching size 4 behind it; names stand only at indices 0, 4, 8 and so on.
    EXPECT_EQ(db.FindEntry(numeric), 0);
    EXPECT_FALSE(readEntry(db, numeric).found);
    // Adding it makes a second entry instead of overwriting the first.
    ASSERT_TRUE(addEntry(db, numeric, patternBytes(30, 2)));
    EXPECT_EQ(db.EntryCount, 2);
    EXPECT_EQ(db.FindEntry(numeric), 2);
    EXPECT_EQ(readEntry(db, audio).data, patternBytes(30, 1));
}

TEST_F(EntryTest, DamagedCatalogueReadsAsNoEntry) {
    const std::string audio = dir.write("a.mp3", 10);
    const std::string other = dir.write("b.mp3", 20);
    ASSERT_TRUE(addEntry(db, audio, patternBytes(30, 1)));
    ASSERT_TRUE(addEntry(db, other, patternBytes(30, 2)));
    const std::vector<std::string> intact = db.Catalog;

    // A size line that is no number: FindEntry raises, ReadEntry answers False.
    db.Catalog[1] = "ten";
    EXPECT_THROW(db.FindEntry(audio), EConvertError);
    EXPECT_FALSE(readEntry(db, audio).found);
    // The broken size line of the first entry must not stop the search from reaching the second.
    EXPECT_TRUE(readEntry(db, other).found);
    db.Catalog[1] = "";
    EXPECT_FALSE(readEntry(db, audio).found);
    // The file does have 10 bytes, so a conversion that skipped the blank would find the entry.
    db.Catalog[1] = " 10";
    EXPECT_FALSE(readEntry(db, audio).found);

    // User values that are no numbers read as 0.
    db.Catalog = intact;
    db.Catalog[2] = "x";
    // Twenty digits, beyond the 64-bit maximum of 9223372036854775807: an overflowing value reads
    // as 0 and is not clipped.
    db.Catalog[3] = "99999999999999999999";
    ReadResult r = readEntry(db, audio);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.value1, 0);
    EXPECT_EQ(r.value2, 0);

    // Missing lines: the incomplete entry is never found.
    db.Catalog = intact;
    // Of eight lines six remain: the second entry keeps its name and size, which would match, but
    // lacks its user values.
    db.Catalog.resize(6);
    EXPECT_EQ(db.FindEntry(other), 0);
    EXPECT_FALSE(readEntry(db, other).found);
    // Now the first entry lacks its last line too.
    db.Catalog.resize(3);
    EXPECT_FALSE(readEntry(db, audio).found);

    // An entry whose frame is missing.
    db.Catalog = intact;
    // Frame 3 belongs to the second entry, whose four lines stay in the catalogue.
    ASSERT_TRUE(frames().DeleteFrame(3));
    EXPECT_FALSE(readEntry(db, other).found);
    EXPECT_TRUE(readEntry(db, audio).found);
}

TEST_F(EntryTest, DataThatCannotBeInflatedIsNotReturned) {
    const std::string audio = dir.write("a.mp3", 10);
    ASSERT_TRUE(addEntry(db, audio, patternBytes(300, 1)));
    // Cut the deflate stream short.
    TFrameEntry& entry = frames().Entry(2);
    // The frame goes on declaring compression over half a stream. The read must fail as a whole
    // and hand back no partly inflated data.
    entry.Stream->SetSize(entry.Stream->GetSize() / 2);
    const ReadResult r = readEntry(db, audio);
    EXPECT_FALSE(r.found);
    EXPECT_TRUE(r.data.empty());
}

TEST_F(EntryTest, NewEntriesRefusedWhenCatalogueAndFramesDisagree) {
    ASSERT_TRUE(addEntry(db, dir.write("a.mp3", 1), {1}));
    // A stray frame: a new entry would not land in the frame its number says.
    ASSERT_NE(frames().AddFrame("XTRA"), 0u);
    auto junk = streamOf({1});
    db.DatabaseTag->SetFrameData(3, *junk, 0, false);
    // The new entry would be number 2 and need frame 3, but the stray frame holds that place and a
    // further one would become frame 4.
    EXPECT_FALSE(addEntry(db, dir.write("b.mp3", 1), {2}));
    EXPECT_EQ(db.EntryCount, 1);
    ASSERT_TRUE(frames().DeleteFrame(3));
    // The same file is taken once the stray frame is gone, so the mismatch alone caused the
    // refusal.
    EXPECT_TRUE(addEntry(db, dir.write("b.mp3", 1), {2}));
    // A catalogue whose line count is no multiple of four.
    db.Catalog.pop_back();
    // Two entries make eight lines, of which seven are left.
    EXPECT_FALSE(addEntry(db, dir.write("c.mp3", 1), {3}));
}

// Entries keep their lines, identifier, data and compression; what cannot
// be read is dropped, and new entries are taken again.
TEST_F(EntryTest, RebuildKeepsTheEntriesThatCanStillBeRead) {
    const std::string a = dir.write("a.mp3", 10), b = dir.write("b.mp3", 20),
                      c = dir.write("c.mp3", 30);
    ASSERT_TRUE(addEntry(db, a, patternBytes(300, 1), true, false, "SESC", 5, -7));
    ASSERT_TRUE(addEntry(db, b, patternBytes(200, 2)));
    ASSERT_TRUE(addEntry(db, c, patternBytes(100, 3), false, false, "THMB"));
    // Damage: b's deflate stream cut short, a stray frame behind the last
    // entry, and half an entry's lines.
    TFrameEntry& cut = frames().Entry(3);
    cut.Stream->SetSize(cut.Stream->GetSize() / 2);
    ASSERT_NE(frames().AddFrame("XTRA"), 0u);
    db.Catalog.push_back("d.mp3");
    ASSERT_FALSE(db.CatalogPairsWithFrames());
    // Copied before Rebuild changes Catalog; c, the third entry, starts at index 8.
    const std::vector<std::string> linesOfA(db.Catalog.begin(), db.Catalog.begin() + 4);
    const std::vector<std::string> linesOfC(db.Catalog.begin() + 8, db.Catalog.begin() + 12);

    db.Rebuild();
    EXPECT_TRUE(db.CatalogPairsWithFrames());
    EXPECT_EQ(db.EntryCount, 2);
    std::vector<std::string> expectedLines = linesOfA;
    expectedLines.insert(expectedLines.end(), linesOfC.begin(), linesOfC.end());
    EXPECT_EQ(db.Catalog, expectedLines);
    // With b dropped, a stays in frame 2 and c moves up from frame 4 to 3. Each must bring its own
    // compression setting along.
    EXPECT_TRUE(frames().GetCompression(2));
    EXPECT_FALSE(frames().GetCompression(3));
    ReadResult r = readEntry(db, a);
    EXPECT_EQ(r.data, patternBytes(300, 1));
    EXPECT_EQ(r.value1, 5);
    EXPECT_EQ(r.value2, -7);
    EXPECT_FALSE(readEntry(db, b).found);
    r = readEntry(db, c);
    EXPECT_EQ(r.frameID, "THMB");
    EXPECT_EQ(r.data, patternBytes(100, 3));
    EXPECT_TRUE(addEntry(db, b, patternBytes(50, 4)));

    // Saved and loaded again, the compressed entry still reads back.
    const std::string file = dir.file("Thumbs Quillet Dialogs.db");
    ASSERT_TRUE(db.SaveToFile(file));
    TThumbDatabase loaded;
    loaded.LoadFromFile(file);
    EXPECT_TRUE(loaded.CatalogPairsWithFrames());
    // Reading a above left its frame plain while still declaring compression, so this shows that
    // the saved bytes and the declaration agree again.
    EXPECT_EQ(readEntry(loaded, a).data, patternBytes(300, 1));
    EXPECT_EQ(readEntry(loaded, b).data, patternBytes(50, 4));
}

TEST_F(EntryTest, RebuildBehindACatalogueThatIsNotFrameOneKeepsNoEntry) {
    const std::string a = dir.write("a.mp3", 10);
    ASSERT_TRUE(addEntry(db, a, patternBytes(300, 1)));
    // The catalogue moves behind the data frame.
    const std::uint32_t k = frames().AddFrame("CATA");
    ASSERT_NE(k, 0u);
    // The frames behind move up: the data frame becomes 1 and the new catalogue 2, which is the
    // place where entry 1 expects its data.
    ASSERT_TRUE(frames().DeleteFrame(1));
    ASSERT_EQ(FindFrameByID(*db.DatabaseTag, "CATA"), 2);
    ASSERT_FALSE(db.CatalogPairsWithFrames());
    db.Rebuild();
    EXPECT_EQ(db.EntryCount, 0);
    EXPECT_TRUE(db.Catalog.empty());
    ASSERT_EQ(frames().FrameCount, 1u);
    EXPECT_EQ(frames().GetFrameID(1), "CATA");
    EXPECT_TRUE(addEntry(db, a, patternBytes(30, 2)));
}

TEST_F(EntryTest, SizesOfTwoGibibytesAndMoreAreFound) {
    const std::string path = dir.file("long.wav");
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate sets the length without writing data, so where sparse files are supported the test
    // needs hardly any disk space.
    const bool sized = ::ftruncate(fd, off_t{3000000000}) == 0;
    ::close(fd);
    if (!sized)
        GTEST_SKIP() << "no sparse files here";
    ASSERT_TRUE(addEntry(db, path, patternBytes(64, 1)));
    // Beyond the signed 32-bit maximum of 2147483647; cut to 32 bits the size would read
    // -1294967296.
    EXPECT_EQ(db.Catalog[1], "3000000000");
    EXPECT_EQ(db.FindEntry(path), 1);
    EXPECT_TRUE(readEntry(db, path).found);
}

TEST(FindFrameByID, FirstExactMatchOrZero) {
    Tid3v2tag tag;
    EXPECT_EQ(FindFrameByID(tag, "CATA"), 0);
    tag.FrameIndex.AddFrame("TIT2");
    tag.FrameIndex.AddFrame("CATA");
    tag.FrameIndex.AddFrame("CATA");
    // Frames 2 and 3 both match and the lower number wins. Frames count from 1, which leaves 0
    // free to mean none.
    EXPECT_EQ(FindFrameByID(tag, "CATA"), 2);
    EXPECT_EQ(FindFrameByID(tag, "TIT2"), 1);
    EXPECT_EQ(FindFrameByID(tag, "cata"), 0); // case-sensitive
    EXPECT_EQ(FindFrameByID(tag, "CAT"), 0);
    EXPECT_EQ(FindFrameByID(tag, ""), 0);
}

} // namespace
