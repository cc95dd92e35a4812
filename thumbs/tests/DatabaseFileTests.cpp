// SPDX-License-Identifier: MIT
//
// The database file: saving and loading again, its attributes and size, and
// what damaged, foreign and read-only files do.

#include "DatabaseFixture.h"
#include "platform/io/Files.h"
#include "tags/id3v2.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace ravlo::test;
namespace fs = std::filesystem;

class DatabaseFileTest : public ::testing::Test {
protected:
    std::string dbPath() const { return dir.file("Thumbs Quillet Dialogs.db"); }

    // A saved database with the given number of entries for files a0, a1, ...
    void makeDatabase(int entries) {
        TThumbDatabase db;
        db.LoadFromFile(dbPath());
        for (int i = 0; i < entries; ++i)
            ASSERT_TRUE(addEntry(db, audio(i), patternBytes(100 + i, i)));
        ASSERT_TRUE(db.SaveToFile(dbPath()));
    }
    std::string audio(int i) const {
        return dir.write("a" + std::to_string(i) + ".mp3", 1000 + static_cast<std::size_t>(i));
    }
    bool hidden(const std::string& path) const {
        return (ravlo::io::FileGetAttr(path) & faHidden) != 0;
    }
    // Only the database itself may be left in the folder, besides the audio.
    std::vector<std::string> strayFiles() const {
        std::vector<std::string> stray;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name.ends_with(".tmp"))
                stray.push_back(name);
        }
        return stray;
    }

    ScratchDir dir;
};

TEST_F(DatabaseFileTest, ManyEntriesSurviveSaveAndLoad) {
    constexpr int kEntries = 300;
    std::vector<Bytes> data;
    std::vector<std::string> names;
    TThumbDatabase db;
    db.LoadFromFile(dbPath());
    for (int i = 0; i < kEntries; ++i) {
        names.push_back(
            dir.write("f" + std::to_string(i) + ".ogg", static_cast<std::size_t>(i * 37)));
        data.push_back(
            patternBytes(1 + static_cast<std::size_t>(i * 53 % 2000), static_cast<unsigned>(i)));
        ASSERT_TRUE(addEntry(db, names.back(), data.back(), i % 3 != 0, false,
                             i % 5 ? "SESC" : "THMB", i, -i));
    }
    ASSERT_TRUE(db.SaveToFile(dbPath()));
    EXPECT_EQ(db.DatabaseFileName, dbPath());
    EXPECT_TRUE(hidden(dbPath()));
    EXPECT_EQ(fs::file_size(dbPath()) % 4096, 0u);
    EXPECT_TRUE(strayFiles().empty());

    TThumbDatabase again;
    ASSERT_TRUE(again.LoadFromFile(dbPath()));
    EXPECT_EQ(again.Catalog, db.Catalog);
    EXPECT_EQ(again.EntryCount, kEntries);
    ASSERT_EQ(again.DatabaseTag->FrameIndex.FrameCount, static_cast<std::uint32_t>(kEntries + 1));
    EXPECT_EQ(again.DatabaseTag->MajorVersion, 3);
    for (int i = 0; i < kEntries; ++i) {
        SCOPED_TRACE(i);
        const ReadResult r = readEntry(again, names[static_cast<std::size_t>(i)]);
        ASSERT_TRUE(r.found);
        EXPECT_EQ(r.data, data[static_cast<std::size_t>(i)]);
        EXPECT_EQ(r.frameID, i % 5 ? "SESC" : "THMB");
        EXPECT_EQ(r.value1, i);
        EXPECT_EQ(r.value2, -i);
        EXPECT_EQ(again.DatabaseTag->FrameIndex.GetCompression(static_cast<std::uint32_t>(i + 2)),
                  i % 3 != 0);
    }

    // Entries read (inflated in memory) are written compressed again.
    ASSERT_TRUE(again.SaveToFile(dbPath()));
    TThumbDatabase third;
    third.LoadFromFile(dbPath());
    EXPECT_TRUE(third.DatabaseTag->FrameIndex.IsCompressed(3)); // entry 2 was added compressed
    EXPECT_EQ(readEntry(third, names[1]).data, data[1]);
}

TEST_F(DatabaseFileTest, StaleAndUpdatedEntriesAfterReload) {
    makeDatabase(2);
    dir.write("a0.mp3", 5); // a0 changed size since it was catalogued
    TThumbDatabase db;
    db.LoadFromFile(dbPath());
    EXPECT_FALSE(readEntry(db, dir.file("a0.mp3")).found);
    const Bytes fresh = patternBytes(3000, 77);
    ASSERT_TRUE(addEntry(db, dir.file("a0.mp3"), fresh));
    ASSERT_TRUE(db.SaveToFile(dbPath()));

    TThumbDatabase again;
    again.LoadFromFile(dbPath());
    EXPECT_EQ(again.EntryCount, 2);
    EXPECT_EQ(readEntry(again, dir.file("a0.mp3")).data, fresh);
    EXPECT_EQ(readEntry(again, dir.file("a1.mp3")).data, patternBytes(101, 1));
}

TEST_F(DatabaseFileTest, EmptyDatabaseIsNotWritten) {
    TThumbDatabase db;
    db.LoadFromFile(dbPath());
    // The only frame is the empty catalogue, which the saver drops.
    EXPECT_FALSE(db.SaveToFile(dbPath()));
    EXPECT_FALSE(fs::exists(dbPath()));
    EXPECT_TRUE(strayFiles().empty());
}

TEST_F(DatabaseFileTest, SavingHidesTheFileAndKeepsItsPermissions) {
    makeDatabase(1);
    ASSERT_EQ(ravlo::io::FileSetAttr(dbPath(), 0), 0);
    ASSERT_FALSE(hidden(dbPath()));
    fs::permissions(dbPath(),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    TThumbDatabase db;
    db.LoadFromFile(dbPath());
    ASSERT_TRUE(addEntry(db, audio(5), patternBytes(10, 5)));
    EXPECT_TRUE(db.SaveToFile(dbPath()));
    EXPECT_TRUE(hidden(dbPath()));
    EXPECT_EQ(fs::status(dbPath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A saved database loads and saves again while hidden.
    TThumbDatabase again;
    again.LoadFromFile(dbPath());
    EXPECT_EQ(again.EntryCount, 2);
    ASSERT_TRUE(addEntry(again, audio(6), patternBytes(10, 6)));
    EXPECT_TRUE(again.SaveToFile(dbPath()));
    EXPECT_TRUE(hidden(dbPath()));
}

TEST_F(DatabaseFileTest, ReadOnlyOrSystemFileIsLeftAlone) {
    for (const int attribute : {faReadOnly, faSysFile}) {
        SCOPED_TRACE(attribute);
        fs::remove(dbPath());
        makeDatabase(1);
        ASSERT_EQ(ravlo::io::FileSetAttr(dbPath(), attribute), 0);
        const Bytes before = readFile(dbPath());

        TThumbDatabase db;
        db.LoadFromFile(dbPath());
        ASSERT_TRUE(addEntry(db, audio(3), patternBytes(10, 3)));
        EXPECT_FALSE(db.SaveToFile(dbPath()));
        EXPECT_EQ(db.LastSaveError, TagResultText(idrFileAttributes, TTagOperation::Save));
        EXPECT_EQ(readFile(dbPath()), before);
        EXPECT_TRUE(hidden(dbPath()));
        EXPECT_EQ(ravlo::io::FileGetAttr(dbPath()) & attribute, attribute);
        ravlo::io::FileSetAttr(dbPath(), 0);
    }
}

TEST_F(DatabaseFileTest, DamagedCatalogueInAFileReadsAsNoEntry) {
    // Written with the tag library directly: a size line that is no number,
    // then an entry whose lines stop short.
    const std::string text = "a.mp3\r\nlarge\r\n-1\r\n-1\r\nb.mp3\r\n1000\r\n";
    Tid3v2tag tag;
    fillDatabaseTag(tag, text, {{1, 2, 3}, {1, 2, 3}});
    ASSERT_NO_THROW(writeFile(dbPath(), {})); // an empty file to save the tag into
    ASSERT_EQ(tag.SaveToFile(dbPath(), 255, 255, -1), 0);

    const std::string a = dir.write("a.mp3", 1000);
    const std::string b = dir.write("b.mp3", 1000);
    TThumbDatabase db;
    EXPECT_TRUE(db.LoadFromFile(dbPath()));
    EXPECT_EQ(db.Catalog.size(), 6u);
    EXPECT_EQ(db.EntryCount, 1);
    EXPECT_FALSE(readEntry(db, a).found);
    EXPECT_FALSE(readEntry(db, b).found);
    // Nothing new is added to a catalogue that no longer pairs with its frames.
    EXPECT_FALSE(addEntry(db, dir.write("c.mp3", 1), {1}));
}

// A file holding an entry whose frame is empty (written by hand: the tag
// library never writes one). Saving must not shift the later entries onto
// the frames of the entries behind them.
// The tag library leaves empty frames out of a saved file: an entry whose
// frame is empty must go whole, catalogue lines and all, or every later
// entry reads the next one's data. A database whose only entry would go
// has nothing left to write (a tag needs a frame): the save refuses and
// leaves the file as it was.
TEST_F(DatabaseFileTest, EntryWithAnEmptyFrameGoesWholeOnSave) {
    struct Case {
        const char* what;
        std::vector<Bytes> data; // per entry, for files e0.mp3, e1.mp3, ...
        bool saves;
    };
    const Case cases[] = {
        {"the middle one", {{'a', 'a', 'a'}, {}, {'c', 'c', 'c'}}, true},
        {"the last one", {{'a', 'a', 'a'}, {'b', 'b', 'b'}, {}}, true},
        {"the only one", {{}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        std::vector<std::string> files;
        for (std::size_t i = 0; i < c.data.size(); ++i) {
            const std::string name = "e" + std::to_string(i) + ".mp3";
            files.push_back(dir.write(name, 3));
            const std::string value = std::to_string(i + 1);
            text += name + "\r\n3\r\n" + value + "\r\n" + value + "\r\n";
        }
        Bytes frames;
        auto frame = [&frames](const char* id, const Bytes& data) {
            frames.insert(frames.end(), id, id + 4);
            const auto size = static_cast<std::uint32_t>(data.size());
            for (int shift : {24, 16, 8, 0})
                frames.push_back(static_cast<std::uint8_t>(size >> shift));
            frames.insert(frames.end(), {0, 0});
            frames.insert(frames.end(), data.begin(), data.end());
        };
        frame("CATA", Bytes(text.begin(), text.end()));
        for (const Bytes& data : c.data)
            frame("SESC", data);
        // Padding behind the frames: a tag whose last frame header ends it
        // with no data reads as cut short.
        frames.insert(frames.end(), 4, 0);
        Bytes file = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(frames.size())};
        ASSERT_LT(frames.size(), 0x80u);
        file.insert(file.end(), frames.begin(), frames.end());
        dir.write("Thumbs Quillet Dialogs.db", file);

        TThumbDatabase db;
        db.LoadFromFile(dbPath());
        ASSERT_EQ(db.EntryCount, static_cast<int>(c.data.size()));
        ASSERT_EQ(db.SaveToFile(dbPath()), c.saves);
        if (!c.saves) {
            EXPECT_EQ(readFile(dbPath()), file);
            continue;
        }
        TThumbDatabase again;
        again.LoadFromFile(dbPath());
        EXPECT_TRUE(again.CatalogPairsWithFrames());
        int kept = 0;
        for (std::size_t i = 0; i < c.data.size(); ++i) {
            const ReadResult entry = readEntry(again, files[i]);
            EXPECT_EQ(entry.found, !c.data[i].empty()) << files[i];
            if (entry.found) {
                ++kept;
                EXPECT_EQ(entry.data, c.data[i]) << files[i];
                EXPECT_EQ(entry.value1, static_cast<int>(i) + 1) << files[i];
            }
        }
        EXPECT_EQ(again.EntryCount, kept);
    }
}

// A deflated catalogue of a few kilobytes that unpacks to millions of empty
// lines (each would cost a string) reads as a damaged one: no entries, and
// none can be added behind it.
TEST_F(DatabaseFileTest, CatalogueOfTooManyLinesReadsAsNoEntry) {
    const std::string text = "a.mp3\r\n3\r\n-1\r\n-1\r\n" + std::string(5'000'000, '\n');
    Tid3v2tag tag;
    fillDatabaseTag(tag, text, {{1, 2, 3}});
    ASSERT_EQ(tag.FrameIndex.CompressFrame(1, 3), tfOK);
    tag.FrameIndex.SetFrameFlags(1, 2, ffCompression);
    ASSERT_NO_THROW(writeFile(dbPath(), {}));
    ASSERT_EQ(tag.SaveToFile(dbPath(), 255, 255, -1), 0);
    ASSERT_LT(ravlo::io::FileSizeOf(dbPath()), 100'000);

    TThumbDatabase db;
    EXPECT_TRUE(db.LoadFromFile(dbPath()));
    EXPECT_TRUE(db.Catalog.empty());
    EXPECT_EQ(db.EntryCount, 0);
    EXPECT_FALSE(readEntry(db, dir.write("a.mp3", 3)).found);
    EXPECT_FALSE(addEntry(db, dir.write("b.mp3", 1), {1}));
}

TEST_F(DatabaseFileTest, DamagedOrForeignFilesLoadWithoutFailing) {
    struct Case {
        const char* what;
        Bytes content;
        bool loadFails = false; // a tag whose load reports an error
    };
    const Case cases[] = {
        {"empty", {}},
        {"not a tag", patternBytes(5000, 1)},
        {"tag header only", {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}},
        // A frame that claims more bytes than the tag has: the load reports an
        // error and the database refuses to rewrite the file.
        {"corrupt frame",
         {'I', 'D', '3', 3, 0, 0,   0,    0,    0, 20, 'C', 'A', 'T', 'A', 0,
          0,   1,   0,   0, 0, 'x', '\r', '\n', 0, 0,  0,   0,   0,   0,   0},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("Thumbs Quillet Dialogs.db", c.content);
        TThumbDatabase db;
        EXPECT_TRUE(db.LoadFromFile(dbPath()));
        EXPECT_GE(FindFrameByID(*db.DatabaseTag, "CATA"), 1);
        EXPECT_FALSE(readEntry(db, dir.write("x.mp3", 1)).found);
        ASSERT_EQ(!idSucceeded(db.DatabaseTag->LoadResult), c.loadFails);
        if (c.loadFails) {
            addEntry(db, dir.write("x.mp3", 1), {1, 2});
            EXPECT_FALSE(db.SaveToFile(dbPath()));
            EXPECT_EQ(readFile(dbPath()), c.content);
        }
    }
}

TEST_F(DatabaseFileTest, AudioBehindATagIsKept) {
    // An audio file whose tag is a database, given as the database file: the
    // database replaces the tag, never the audio behind it.
    const std::string text = "x.mp3\r\n1\r\n-1\r\n-1\r\n";
    Tid3v2tag tag;
    fillDatabaseTag(tag, text, {{7, 7, 7}});
    const Bytes audioBytes = patternBytes(20000, 9);
    const std::string mp3 = dir.write("song.mp3", audioBytes);
    ASSERT_EQ(tag.SaveToFile(mp3, 255, 255, -1), 0);

    TThumbDatabase db;
    db.LoadFromFile(mp3);
    EXPECT_EQ(readEntry(db, dir.write("x.mp3", 1)).data, (Bytes{7, 7, 7}));
    ASSERT_TRUE(addEntry(db, dir.write("y.mp3", 1), patternBytes(5000, 1)));
    ASSERT_TRUE(db.SaveToFile(mp3));
    const Bytes after = readFile(mp3);
    ASSERT_GE(after.size(), audioBytes.size());
    EXPECT_TRUE(std::equal(audioBytes.begin(), audioBytes.end(),
                           after.end() - static_cast<std::ptrdiff_t>(audioBytes.size())));
    TThumbDatabase again;
    again.LoadFromFile(mp3);
    EXPECT_EQ(readEntry(again, dir.file("y.mp3")).data, patternBytes(5000, 1));
}

TEST_F(DatabaseFileTest, ForeignTagTakesNoEntries) {
    // A tag whose first frame is not the catalogue: entry n is not frame
    // n + 1 there (entry 1 would read the catalogue itself), so nothing is
    // read from it and nothing added.
    const std::string text = "x.mp3\r\n1\r\n-1\r\n-1\r\n";
    Tid3v2tag tag;
    for (const char* id : {"TIT2", "CATA", "SESC"})
        tag.FrameIndex.AddFrame(id);
    auto title = streamOf({0, 'h', 'i'});
    auto catalogue = streamOf(Bytes(text.begin(), text.end()));
    tag.SetFrameData(1, *title, 0, false);
    tag.SetFrameData(2, *catalogue, 0, false);
    tag.SetFrameData(3, *title, 0, false);
    const std::string mp3 = dir.write("song.mp3", 3000);
    ASSERT_EQ(tag.SaveToFile(mp3, 255, 255, -1), 0);
    const Bytes before = readFile(mp3);

    TThumbDatabase db;
    EXPECT_TRUE(db.LoadFromFile(mp3));
    EXPECT_EQ(db.EntryCount, 1);
    EXPECT_EQ(db.FindEntry(dir.write("x.mp3", 1)), 1);
    EXPECT_FALSE(readEntry(db, dir.file("x.mp3")).found);
    EXPECT_FALSE(addEntry(db, dir.write("y.mp3", 1), {1, 2, 3}));
    EXPECT_EQ(readFile(mp3), before);
}

TEST_F(DatabaseFileTest, VersionFourDatabaseStaysVersionFour) {
    makeDatabase(1);
    {
        TThumbDatabase db;
        db.LoadFromFile(dbPath());
        db.DatabaseTag->MajorVersion = 4;
        db.DatabaseTag->FrameIndex.SetFrameFlags(1, 2, 0); // no stray flags from version 3
        ASSERT_TRUE(db.SaveToFile(dbPath()));
    }
    EXPECT_EQ(readFile(dbPath())[3], 4);
    TThumbDatabase db;
    db.LoadFromFile(dbPath());
    ASSERT_TRUE(addEntry(db, audio(4), patternBytes(77, 4)));
    ASSERT_TRUE(db.SaveToFile(dbPath()));
    EXPECT_EQ(readFile(dbPath())[3], 4);
    TThumbDatabase again;
    again.LoadFromFile(dbPath());
    EXPECT_EQ(readEntry(again, dir.file("a4.mp3")).data, patternBytes(77, 4));
    EXPECT_EQ(readEntry(again, dir.file("a0.mp3")).data, patternBytes(100, 0));
}

TEST_F(DatabaseFileTest, SavingThroughALinkReplacesItsTarget) {
    makeDatabase(1);
    const std::string link = dir.file("link.db");
    fs::create_symlink(dbPath(), link);
    TThumbDatabase db;
    db.LoadFromFile(link);
    ASSERT_TRUE(addEntry(db, audio(1), patternBytes(30, 1)));
    ASSERT_TRUE(db.SaveToFile(link));
    EXPECT_TRUE(fs::is_symlink(link));
    TThumbDatabase again;
    again.LoadFromFile(dbPath());
    EXPECT_EQ(again.EntryCount, 2);
}

TEST_F(DatabaseFileTest, SavingUnderAnotherNameWritesANewFile) {
    makeDatabase(2);
    TThumbDatabase db;
    db.LoadFromFile(dbPath());
    const std::string copy = dir.file("copy.db");
    ASSERT_TRUE(db.SaveToFile(copy));
    EXPECT_EQ(db.LastSaveError, "");
    EXPECT_EQ(db.DatabaseFileName, copy);
    EXPECT_EQ(db.DatabaseTag->FileName, copy);
    EXPECT_TRUE(hidden(copy));
    EXPECT_FALSE(db.SaveToFile(dir.file("no/such/folder/x.db")));
    EXPECT_NE(db.LastSaveError, "");
    EXPECT_EQ(db.DatabaseFileName, copy);
}

} // namespace
