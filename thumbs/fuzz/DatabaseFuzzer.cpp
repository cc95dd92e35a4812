// SPDX-License-Identifier: MIT
//
// Fuzz target: a file of arbitrary bytes loaded as a thumbnail database,
// its catalogue searched and its entries read, then brought to this
// component's layout, saved and loaded again. Every read either answers
// with the entry's frame or fails cleanly; a rebuilt database pairs its
// catalogue with its frames, and so does the file it saves.

#include "platform/io/Streams.h"
#include "tags/id3v2.h"
#include "testsupport/FuzzInput.h"
#include "thumbs/ThumbDatabase.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Names are looked up in a folder that does not exist: such a file's size
// is -1, which a database written for missing files records, so entries of
// the kept corpus match.
const std::string kFolder = "/nonexistent-ravlo-fuzz/";
// Reading every entry of a large catalogue would only repeat itself.
constexpr std::size_t kEntriesRead = 8;

void readEntries(TThumbDatabase& db) {
    const std::size_t entries = std::min(db.Catalog.size() / 4, kEntriesRead);
    for (std::size_t n = 0; n < entries; ++n) {
        const std::string& line = db.Catalog[n * 4];
        const std::string name = kFolder + line.substr(line.rfind('/') + 1);
        TMemoryStream data;
        data.WriteBuffer("\xEE", 1);
        std::int64_t value1 = 0, value2 = 0;
        std::string frameID;
        if (!db.ReadEntry(name, data, value1, value2, frameID)) {
            if (data.GetSize() != 0) {
                std::abort(); // a failed read leaves the stream empty
            }
            continue;
        }
        if (data.GetPosition() != 0 || frameID.empty() || db.FindEntry(name) == 0) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ravlo::test::writeFuzzScratchFile(data, size);
    const std::string& file = ravlo::test::fuzzScratchFile();
    TThumbDatabase db;
    if (!db.LoadFromFile(file) ||
        db.EntryCount != static_cast<std::int64_t>(db.Catalog.size() / 4)) {
        std::abort();
    }
    readEntries(db);

    if (!db.CatalogPairsWithFrames()) {
        db.Rebuild();
        if (!db.CatalogPairsWithFrames()) {
            std::abort(); // a rebuilt database takes new entries again
        }
        readEntries(db);
    }
    if (!db.SaveToFile(file)) {
        return 0;
    }
    TThumbDatabase again;
    again.LoadFromFile(file);
    if (again.Catalog != db.Catalog || !again.CatalogPairsWithFrames()) {
        std::abort(); // the saved database reads back as it was
    }
    readEntries(again);
    return 0;
}
