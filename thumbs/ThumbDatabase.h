// SPDX-License-Identifier: MIT

#pragma once

// TThumbDatabase keeps cached data of many files of one folder in a single
// hidden file, so that data that is costly to compute (the renderer's sample
// pictures) need not be written into the files themselves.
//
// The database file is an ID3v2 tag without audio. Frame 1, "CATA", is the
// catalogue: text lines, each ended by CR LF, four per entry (the file name as
// the caller passed it, the file's size when the entry was written, and two
// user values, all in decimal). Entry n's data is frame n + 1, so catalogue
// and frames stand in the same order. Entries are found by the name part of
// the file name, and only while the file still has the size recorded for it.
// Names are compared without case only where the file's folder folds case
// (FAT, exFAT, SMB, case-folding folders): elsewhere names that differ in
// case are two files with an entry each.
//
// Streams handed in: AddEntry and UpdateEntry take the bytes from the
// stream's position to its end, or all of it when it stands at its end (as a
// stream just written does) - the rule of Tid3v2tag::SetFrameData. ReadEntry
// fills the stream whole and leaves it at 0.
//
// One object serves one thread for one use: Create, LoadFromFile, any number
// of FindEntry / ReadEntry / AddEntry, SaveToFile, destroy. Nothing reaches
// the disk before SaveToFile, which replaces the file whole and atomically:
// two saves of the same file never mix. Writers that hold a
// ThumbDatabaseUpdateLock around LoadFromFile ... SaveToFile take turns, so
// none loses another's entry.

#include <ravlo/platform/io/FileLock.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Tid3v2tag;
class TMemoryStream;

namespace ravlo {
// The database file the renderer uses when no other is named: this name in
// the audio file's folder.
inline constexpr char kThumbDatabaseFileName[] = "Thumbs Quillet Dialogs.db";

// A turn at updating one database file, held by every writer from its
// LoadFromFile to its SaveToFile, so that writers in other threads and
// processes each read what the previous one saved and no entry is lost.
// It is an advisory lock on the database's folder: that survives the file
// being replaced by a new one at every save, works before the file exists
// and leaves nothing behind. Readers never take it (a save replaces the file
// whole, so they see the old database or the new one). Where folders cannot
// be locked (network file systems lock only files open for writing) the lock
// is taken on a hidden lock file beside the database, ".<name>.lock", which
// stays. Where neither can be, held() is false and writers go on without
// turns.
class ThumbDatabaseUpdateLock {
public:
    // Waits for the turn unless told not to (held() then says whether it
    // was free).
    explicit ThumbDatabaseUpdateLock(const std::string& DatabaseFile,
                                     io::FileLock::Wait wait = io::FileLock::Wait::yes);
    // True while this object holds the turn (until it is destroyed).
    bool held() const { return lock_.held() || (lockFile_ && lockFile_->held()); }

private:
    io::FileLock lock_;
    std::optional<io::FileLock> lockFile_; // taken only where the folder's cannot be
};
} // namespace ravlo

// One entry as ListEntries sees it.
struct TThumbEntryInfo {
    std::string FileName;        // the name line, as AddEntry wrote it
    std::int64_t FileSize = 0;   // the file's size in bytes when the entry was written
    std::int64_t UserValue1 = 0; // the caller's first value, as AddEntry stored it
    std::int64_t UserValue2 = 0; // and its second
    std::string FrameID;         // empty when the entry's frame is missing
    std::int64_t DataSize = -1;  // bytes of data as held (compressed or not); -1 when missing
};

// The database of one file (see the top of this header). It owns its tag and
// catalogue; one thread uses it at a time. Its operations catch what goes
// wrong inside and answer False (FindEntry raises for a damaged catalogue).
class TThumbDatabase {
public:
    TThumbDatabase();
    ~TThumbDatabase();
    TThumbDatabase(const TThumbDatabase&) = delete;
    TThumbDatabase& operator=(const TThumbDatabase&) = delete;

    // The file last loaded, or last written by a successful SaveToFile.
    std::string DatabaseFileName;
    // The database as a tag; owned, never null.
    std::unique_ptr<Tid3v2tag> DatabaseTag;
    // The catalogue lines, four per entry.
    std::vector<std::string> Catalog;
    // Catalog.size() / 4, kept by LoadFromFile and AddEntry.
    std::int64_t EntryCount = 0;
    // Empty (the default): the database serves the files of its own folder,
    // found by their name part alone. Set to a folder, for a database that
    // serves files of several folders: a bare name would answer for another
    // folder's file of that name and size, so entries are written under the
    // file's path relative to this folder (links resolved) and found only by
    // a line of the file's own folder, relative or absolute. The file format
    // is the same; other readers still see a name part in every line.
    std::string KeyFolder;
    // The most catalogue lines a database holds, a million entries: each
    // line costs a string of its own in memory. A file whose catalogue has
    // more is not read (it loads as no entry) and never written over, and
    // AddEntry refuses an entry that would pass the limit, as the file saved
    // with it would no longer load.
    std::size_t MaxCatalogLines = 4'000'000;
    // False (the default): ReadEntry leaves the entry's frame holding its
    // data in plain form, as the entry was read. True: it reads from a plain
    // copy and the frame keeps its data as stored, so a database kept loaded
    // across the reads of a whole folder stays the size of its file in
    // memory rather than growing by every entry it inflated.
    bool KeepEntriesAsStored = false;
    // True when the file last loaded held more catalogue lines than
    // MaxCatalogLines: its entries are still in the file, which SaveToFile
    // refuses to replace with a database that lost them.
    bool CatalogRefused() const { return catalogRefused_; }

    // Reads the database file; a missing or damaged file gives whatever
    // catalogue it holds (none for a missing file). Always True.
    bool LoadFromFile(const std::string& FileName);

    // Writes the whole database to FileName and marks it hidden. True when the
    // tag library saved it with result 0. The file is replaced atomically.
    bool SaveToFile(const std::string& FileName);
    // Why the last SaveToFile answered False, in words; empty after one that
    // answered True.
    std::string LastSaveError;

    // The 1-based number of the entry for FileName whose recorded size equals
    // the file's present size; 0 when there is none. A damaged catalogue (a
    // size line that is no number, or missing) raises.
    std::int64_t FindEntry(const std::string& FileName);

    // The entry's data in plain form in Stream (positioned at 0), with its
    // user values and frame identifier. False, with Stream emptied, when there
    // is no valid entry or it cannot be read.
    bool ReadEntry(const std::string& FileName, TMemoryStream& Stream, std::int64_t& UserValue1,
                   std::int64_t& UserValue2, std::string& FrameID);

    // Adds an entry whose data is Stream's bytes (all of it when Stream stands
    // at its end), stored in a frame with FrameID and, with Compress, deflated
    // at the best level. A file already catalogued is updated instead (see
    // UpdateEntry). Empty data is refused: False, nothing changes.
    bool AddEntry(const std::string& FileName, TMemoryStream& Stream, std::int64_t UserValue1,
                  std::int64_t UserValue2, const std::string& FrameID, bool Compress, bool Force);
    //@{
    // AddEntry's Compress and Force by name.
    static constexpr bool tdCompressed = true, tdPlain = false;
    static constexpr bool tdForce = true, tdWhenSizeChanged = false;
    //@}

    // Replaces a catalogued file's data and lines when its size changed, or
    // always with Force. False when the file is not catalogued, nothing needs
    // changing, or the data is empty.
    bool UpdateEntry(const std::string& FileName, TMemoryStream& Stream, std::int64_t UserValue1,
                     std::int64_t UserValue2, bool Force);

    // True when the loaded database is laid out as this component writes it:
    // the catalogue in frame 1, whole entries of four lines, and one frame
    // per entry. AddEntry refuses any other layout, since a new entry would
    // not land in the frame its number names.
    bool CatalogPairsWithFrames() const;

    // The entries in catalogue order (complete entries only). Lines that are
    // no numbers read as 0. Raises nothing.
    std::vector<TThumbEntryInfo> ListEntries() const;

    // Removes the first entry whose name line matches FileName as FindEntry
    // matches it (name part, or name and folder with KeyFolder), whatever
    // size it recorded: its four lines and its frame. False when there is
    // none, or the layout is not this component's (CatalogPairsWithFrames).
    // Nothing reaches the disk before SaveToFile.
    bool DeleteEntry(const std::string& FileName);

    // Removes every entry that can no longer answer FindEntry: its file is
    // gone or has another size than it recorded. A file is looked for where
    // FindEntry's callers have it: by its name part in the database's own
    // folder (the folder of DatabaseFileName), or, with KeyFolder, at its
    // line taken relative to KeyFolder (absolute lines as they are). The
    // number removed, or -1 (nothing changed) when the layout is not this
    // component's or DatabaseFileName is empty. Nothing reaches the disk
    // before SaveToFile.
    std::int64_t PruneEntries();

    // Brings a database of any other layout back to this one, in memory: a
    // new tag (of the loaded tag's version) with the catalogue in frame 1 and
    // the entries whose data can still be read, each with its four lines as
    // they were, its identifier and its data, compressed again when its frame
    // declared compression. The rest are dropped: behind a catalogue that is
    // not frame 1 no frame can be told to belong to an entry, so none can.
    // Nothing reaches the disk before SaveToFile.
    void Rebuild();

private:
    bool catalogRefused_ = false;
};

// Index of the first frame of Tag whose identifier equals FrameID exactly
// (case-sensitive); 0 when there is none.
int FindFrameByID(const Tid3v2tag& Tag, const std::string& FrameID);
