// SPDX-License-Identifier: MIT
//
// Listing, deleting and pruning entries. Entry n is catalogue lines
// 4(n-1) .. 4(n-1)+3 and frame n + 1: a removal takes both, or neither.

#include "Catalog.h"
#include "EntryKey.h"
#include "platform/io/Files.h"
#include "tags/id3v2.h"
#include "thumbs/ThumbDatabase.h"

#include <filesystem>

namespace {

using namespace ravlo::detail;

// Within an entry the lines stand in a fixed order: name, file size, then the two user values.
constexpr std::size_t kLinesPerEntry = 4;

// A line that is no number reads as 0, so one damaged line does not stop a listing. The index is
// not checked here: callers pass lines of complete entries only.
std::int64_t numberAt(const std::vector<std::string>& catalog, std::size_t line) {
    return parseDecimal(catalog[line]).value_or(0);
}

// The file an entry's name line stands for, as the database's users look
// it up (see PruneEntries in the header).
std::string fileOfLine(const std::string& line, const std::string& databaseFile,
                       const std::string& keyFolder) {
    namespace fs = std::filesystem;
    // Any folder in the line is ignored here: "old/a.wav" in the database "/music/t.db" stands for
    // "/music/a.wav".
    if (keyFolder.empty()) {
        const fs::path folder = fs::path(databaseFile).parent_path();
        return (folder / std::string(fileNamePart(line))).string();
    }
    const fs::path path(line);
    return path.is_absolute() ? line : (fs::path(keyFolder) / path).string();
}

} // namespace

std::vector<TThumbEntryInfo> TThumbDatabase::ListEntries() const {
    std::vector<TThumbEntryInfo> entries;
    const TFrameIndex& frames = DatabaseTag->FrameIndex;
    // Looser than CatalogPairsWithFrames: the frame count may be off, and entries without a frame
    // are still listed, just without frame details.
    const bool paired = FindFrameByID(*DatabaseTag, "CATA") == 1;
    // The division leaves out an incomplete last entry: 10 lines list 2 entries.
    const std::size_t count = Catalog.size() / kLinesPerEntry;
    entries.reserve(count);
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t first = n * kLinesPerEntry;
        TThumbEntryInfo info;
        info.FileName = Catalog[first];
        info.FileSize = numberAt(Catalog, first + 1);
        info.UserValue1 = numberAt(Catalog, first + 2);
        info.UserValue2 = numberAt(Catalog, first + 3);
        // n counts from 0 here, so the first entry has frame 2, which is Frames[1] because the
        // vector counts from 0 as well.
        const std::size_t frame = n + 2;
        if (paired && frame <= frames.FrameCount && frame <= frames.Frames.size()) {
            const TFrameEntry& entry = frames.Frames[frame - 1];
            info.FrameID = entry.FrameID;
            info.DataSize = entry.Stream ? entry.Stream->GetSize() : -1;
        }
        entries.push_back(std::move(info));
    }
    return entries;
}

bool TThumbDatabase::DeleteEntry(const std::string& FileName) {
    try {
        // Frames are deleted by number, so with a catalogue out of step the data of another entry
        // would go.
        if (!CatalogPairsWithFrames())
            return false;
        const EntryKey key(FileName, KeyFolder);
        const std::size_t count = Catalog.size() / kLinesPerEntry;
        for (std::size_t n = 0; n < count; ++n) {
            // Only the name decides, not the recorded size, and only the first matching entry is
            // removed.
            if (!key.matches(Catalog[n * kLinesPerEntry]))
                continue;
            // The frame first: it is the step that can refuse.
            if (!DatabaseTag->FrameIndex.DeleteFrame(static_cast<std::uint32_t>(n + 2)))
                return false;
            // Every later entry moves up by four lines and one frame, which keeps the pairing
            // intact.
            const auto first = Catalog.begin() + static_cast<std::ptrdiff_t>(n * kLinesPerEntry);
            Catalog.erase(first, first + kLinesPerEntry);
            EntryCount = static_cast<std::int64_t>(Catalog.size() / kLinesPerEntry);
            return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

std::int64_t TThumbDatabase::PruneEntries() {
    try {
        // -1 tells a prune that could not be done from 0, which means nothing was stale.
        if (!CatalogPairsWithFrames() || DatabaseFileName.empty())
            return -1;
        // Decided for every entry before anything changes; then removed from
        // the last to the first, so the numbers of those still to go hold.
        const std::size_t count = Catalog.size() / kLinesPerEntry;
        std::vector<bool> stale(count, false);
        for (std::size_t n = 0; n < count; ++n) {
            const std::size_t first = n * kLinesPerEntry;
            const std::string file = fileOfLine(Catalog[first], DatabaseFileName, KeyFolder);
            const std::int64_t size = ravlo::io::FileSizeOf(file);
            const std::optional<std::int64_t> recorded = parseDecimal(Catalog[first + 1]);
            // An unreadable size line makes the entry stale too, where numberAt would have passed
            // it off as a size of 0.
            stale[n] = size < 0 || !recorded || *recorded != size;
        }
        std::int64_t removed = 0;
        std::vector<std::string> kept;
        // Reserved before the first frame goes, so that collecting the kept lines below needs no
        // allocation once frames are deleted.
        kept.reserve(Catalog.size());
        // With entries 0 and 2 of three stale, frame 4 goes first, then frame 2; the other way
        // round, old frame 4 would already be frame 3.
        for (std::size_t n = count; n-- > 0;) {
            if (stale[n]) {
                DatabaseTag->FrameIndex.DeleteFrame(static_cast<std::uint32_t>(n + 2));
                ++removed;
            }
        }
        // The kept lines stay in their old order, matching the order of the remaining frames.
        for (std::size_t n = 0; n < count; ++n)
            if (!stale[n])
                for (std::size_t i = 0; i < kLinesPerEntry; ++i)
                    kept.push_back(std::move(Catalog[n * kLinesPerEntry + i]));
        Catalog = std::move(kept);
        EntryCount = static_cast<std::int64_t>(Catalog.size() / kLinesPerEntry);
        return removed;
    } catch (...) {
        return -1;
    }
}
