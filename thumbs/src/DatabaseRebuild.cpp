// SPDX-License-Identifier: MIT
//
// Rebuilding a database whose catalogue no longer pairs with its frames
// (damage, or a file rewritten by another tool). Such a database is refused
// for new entries forever, so the renderer rebuilds it rather than decode
// that folder again on every render.

#include "FrameAccess.h"
#include "platform/io/Streams.h"
#include "tags/id3v2.h"
#include "thumbs/ThumbDatabase.h"

#include <memory>

namespace {

constexpr char kCatalogFrameID[] = "CATA";
constexpr std::size_t kLinesPerEntry = 4;

// Frame k's data in plain form, or nothing when it cannot be brought there
// (encrypted, damaged deflate data).
bool plainFrameData(Tid3v2tag& tag, std::uint32_t k, TMemoryStream& data) {
    if (!ravlo::detail::makeHeldDataPlain(tag, k))
        return false;
    return tag.GetFrameData(k, data) == fdOK && data.GetSize() > 0;
}

} // namespace

bool TThumbDatabase::CatalogPairsWithFrames() const {
    return Catalog.size() % kLinesPerEntry == 0 &&
           FindFrameByID(*DatabaseTag, kCatalogFrameID) == 1 &&
           DatabaseTag->FrameIndex.FrameCount == Catalog.size() / kLinesPerEntry + 1;
}

void TThumbDatabase::Rebuild() {
    auto rebuilt = std::make_unique<Tid3v2tag>();
    rebuilt->MajorVersion = DatabaseTag->MajorVersion;
    TFrameIndex& frames = rebuilt->FrameIndex;
    frames.AddFrame(kCatalogFrameID);
    std::vector<std::string> catalog;

    // Entry n reads frame n + 1 only behind a catalogue in frame 1.
    const bool paired = FindFrameByID(*DatabaseTag, kCatalogFrameID) == 1;
    const std::size_t entries = paired ? Catalog.size() / kLinesPerEntry : 0;
    for (std::size_t n = 1; n <= entries; ++n) {
        const auto k = static_cast<std::uint32_t>(n + 1);
        if (k > DatabaseTag->FrameIndex.FrameCount)
            break;
        try {
            TMemoryStream data;
            if (!plainFrameData(*DatabaseTag, k, data))
                continue;
            const std::uint32_t added = frames.AddFrame(DatabaseTag->FrameIndex.GetFrameID(k));
            if (added == 0)
                continue;
            data.SetPosition(0);
            if (rebuilt->SetFrameData(added, data, 0, false) != fdOK) {
                frames.DeleteFrame(added);
                continue;
            }
            // Declared compression is applied again when the tag is saved.
            const std::uint8_t declared = DatabaseTag->FrameIndex.GetFrameFlags(k, 2);
            frames.SetFrameFlags(added, 2, declared & ffCompression);
            const std::size_t first = (n - 1) * kLinesPerEntry;
            catalog.insert(catalog.end(), Catalog.begin() + static_cast<std::ptrdiff_t>(first),
                           Catalog.begin() + static_cast<std::ptrdiff_t>(first + kLinesPerEntry));
        } catch (...) {
            // An entry that cannot be carried over is dropped with the rest.
        }
    }
    DatabaseTag = std::move(rebuilt);
    Catalog = std::move(catalog);
    EntryCount = static_cast<std::int64_t>(Catalog.size() / kLinesPerEntry);
}
