// SPDX-License-Identifier: MIT
//
// Writing the database file. The tag library writes a tag in place; for a
// file that several renders may save at once that could leave a file mixing
// two saves, or a torn one after a crash. So the database is written into a
// fresh file beside the old one and renamed over it: readers and later
// writers see the old file or the new one, never a mixture, and the last
// rename wins.

#include "Catalog.h"
#include "FrameAccess.h"
#include "platform/io/FileHandle.h"
#include "platform/io/FileReplacement.h"
#include "platform/io/Files.h"
#include "platform/io/Id3v2Header.h"
#include "tags/id3v2.h"
#include "thumbs/ThumbDatabase.h"

#include <cstdint>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace ravlo::detail;
using ravlo::io::FileReplacement;

constexpr char kCatalogFrameID[] = "CATA";
constexpr std::size_t kLinesPerEntry = 4;
// Attributes a replacement must carry over from the file it replaces.
constexpr int kKeptAttributes = faReadOnly | faHidden | faSysFile;
// The result used when the save did not get as far as the tag library.
constexpr std::uint16_t kNotSaved = idrInOutError;

// True when fileName holds one tag and nothing behind it (or nothing at
// all): a database file of ours, which a fresh file may replace. Anything
// else (a file of audio named as the database) keeps what stands behind its
// tag, which only the tag library's own save does.
// The size and the header come through one descriptor: a save by another
// thread or process renamed over the name in between must not pair one
// file's size with the other's header.
bool holdsTagAlone(const std::string& fileName) {
    const ravlo::io::FileHandle fd = ravlo::io::OpenForReading(fileName);
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        return false;
    if (st.st_size == 0)
        return true;
    std::uint8_t h[ravlo::io::kId3v2HeaderBytes];
    if (!ravlo::io::ReadExactlyAt(fd.get(), h, sizeof h, 0))
        return false;
    const auto header = ravlo::io::ProbeId3v2Header(h);
    return header && ravlo::io::kId3v2HeaderBytes + std::int64_t{header->Size} >= st.st_size;
}

// The in-place path, for files that are not ours alone and for files that a
// new file could not replace without loss (a folder that takes no new file,
// a second hard link, an owner the new file could not keep).
std::uint16_t saveInPlace(Tid3v2tag& tag, const std::string& fileName, int remembered,
                          std::string& why) {
    // Changing the hidden flag moves the file's change time, which the tag
    // library compares with the file it loaded: the file must be the loaded
    // one before the change, and counts as loaded after it.
    const auto before = ravlo::io::IdentityOf(fileName);
    const bool loadedFromIt = tag.LoadedFile && before && before->sameFile(*tag.LoadedFile);
    if (loadedFromIt && *before != *tag.LoadedFile)
        return idrFileChanged;
    auto setAttributes = [&](int attributes) {
        ravlo::io::FileSetAttr(fileName, attributes);
        if (loadedFromIt)
            tag.LoadedFile = ravlo::io::IdentityOf(fileName);
    };
    // The tag library refuses hidden files.
    setAttributes(remembered & ~faHidden);
    std::uint16_t result = kNotSaved;
    try {
        result = tag.SaveToFile(fileName, 255, 255, -1);
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "an error of unknown kind";
    }
    setAttributes(remembered | faHidden);
    return result;
}

// The tag library's result of the save; `why` gets the words of a failure
// that has none of its own.
std::uint16_t saveReplacing(Tid3v2tag& tag, const std::string& linkOrFile, std::string& why) {
    // A database reached through a symbolic link is replaced where it lives;
    // the link stays a link.
    FileReplacement replacement(linkOrFile);
    const std::string& fileName = replacement.target();
    // Someone who may not write the database must not swap it for a file of
    // their own just because the folder lets them: refused as a read-only
    // file is.
    if (replacement.state() == FileReplacement::State::refused)
        return idrFileAttributes;
    const bool exists = ravlo::io::FileExists(fileName);
    int remembered = 0;
    if (exists) {
        const int attributes = ravlo::io::FileGetAttr(fileName);
        if (attributes >= 0)
            remembered = attributes & kKeptAttributes;
        // What the tag library would refuse in place is refused here too: a
        // read-only or system file is not the database's to replace.
        if (remembered & (faReadOnly | faSysFile)) {
            ravlo::io::FileSetAttr(fileName, remembered | faHidden);
            return idrFileAttributes;
        }
    }

    if (exists && !holdsTagAlone(fileName))
        return saveInPlace(tag, fileName, remembered, why);
    if (!replacement.ready()) {
        if (exists)
            return saveInPlace(tag, fileName, remembered, why);
        // No file can be created in that folder at all.
        return idrFileNotFound;
    }
    // The replacement carries the old file's attributes, the hidden flag
    // among them, which the tag library refuses; it is set again before the
    // rename.
    if (exists)
        ravlo::io::FileSetAttr(replacement.openName(), 0);

    const std::string previousTagFileName = tag.FileName;
    const auto previousLoadedFile = tag.LoadedFile;
    // The new file is this save's own, held open by the replacement: no
    // lease is to be had on it, nor needed.
    const bool exclusive = tag.ExclusiveSave;
    tag.ExclusiveSave = false;
    std::uint16_t result = kNotSaved;
    try {
        result = tag.SaveToFile(replacement.openName(), 255, 255, -1);
    } catch (...) {
        tag.ExclusiveSave = exclusive;
        throw;
    }
    tag.ExclusiveSave = exclusive;
    if (!idSucceeded(result)) {
        if (exists)
            ravlo::io::FileSetAttr(fileName, remembered | faHidden);
        return result;
    }
    ravlo::io::FileSetAttr(replacement.openName(), remembered | faHidden);
    try {
        replacement.commit();
    } catch (const EStreamError& e) {
        why = e.what();
        tag.FileName = previousTagFileName;
        tag.LoadedFile = previousLoadedFile;
        if (exists)
            ravlo::io::FileSetAttr(fileName, remembered | faHidden);
        return idrWriteError;
    }
    tag.FileName = linkOrFile;
    tag.LoadedFile = ravlo::io::IdentityOf(linkOrFile);
    return result;
}

// The tag library leaves frames without data out of the file it writes. An
// entry whose frame is empty (only a damaged or foreign file holds one)
// would vanish that way and hand each later entry the frame of the entry
// behind it, so the entry goes whole: its frame and its four lines.
bool dropEntriesWithoutData(Tid3v2tag& tag, std::vector<std::string>& catalog) {
    if (FindFrameByID(tag, kCatalogFrameID) != 1)
        return false; // no frame belongs to an entry then
    bool dropped = false;
    TFrameIndex& frames = tag.FrameIndex;
    for (std::size_t n = catalog.size() / kLinesPerEntry; n >= 1; --n) {
        const auto k = static_cast<std::uint32_t>(n + 1);
        if (k > frames.FrameCount || frames.Entry(k).Stream->GetSize() > 0)
            continue;
        frames.DeleteFrame(k);
        const auto first = static_cast<std::ptrdiff_t>((n - 1) * kLinesPerEntry);
        catalog.erase(catalog.begin() + first,
                      catalog.begin() + first + static_cast<std::ptrdiff_t>(kLinesPerEntry));
        dropped = true;
    }
    return dropped;
}

} // namespace

bool TThumbDatabase::SaveToFile(const std::string& FileName) {
    // The entries of a catalogue too large to read are in the file alone.
    if (catalogRefused_)
        return false;
    // When the last entry went, the catalogue frame must still be rewritten:
    // left as it was, it would name entries whose frames are gone.
    LastSaveError.clear();
    const bool dropped = dropEntriesWithoutData(*DatabaseTag, Catalog);
    EntryCount = static_cast<std::int64_t>(Catalog.size() / kLinesPerEntry);
    if (!Catalog.empty() || dropped) {
        const int k = FindFrameByID(*DatabaseTag, kCatalogFrameID);
        if (k == 0) {
            LastSaveError = "the database has no catalogue frame";
            return false;
        }
        try {
            const std::string text = joinCatalogLines(Catalog);
            const auto index = static_cast<std::uint32_t>(k);
            replaceHeldData(*DatabaseTag, index,
                            std::vector<std::uint8_t>(text.begin(), text.end()));
            // The catalogue is kept readable as it stands: never compressed.
            TFrameEntry& entry = DatabaseTag->FrameIndex.Entry(index);
            entry.FrameFlags[2] = static_cast<std::uint8_t>(
                entry.FrameFlags[2] & ~(ffCompression | ffDataLengthIndicator));
        } catch (const std::exception& e) {
            LastSaveError = std::string("the catalogue could not be written: ") + e.what();
            return false;
        } catch (...) {
            LastSaveError = "the catalogue could not be written";
            return false;
        }
    }
    std::uint16_t result = kNotSaved;
    std::string why;
    try {
        result = saveReplacing(*DatabaseTag, FileName, why);
    } catch (const std::exception& e) {
        LastSaveError = e.what();
        return false;
    } catch (...) {
        LastSaveError = "an error of unknown kind";
        return false;
    }
    if (result != idrOK) {
        // A result the tag library gave has its words; one this save made up
        // for an exception carries the exception's.
        LastSaveError = why.empty() ? TagResultText(result, TTagOperation::Save) : why;
        return false;
    }
    DatabaseFileName = FileName;
    return true;
}
