// SPDX-License-Identifier: MIT
//
// Keeps data of several files in one thumbnail database file: stores an
// entry per file, saves, loads the database again, lists and reads the
// entries, deletes one, drops those whose files are gone, and saves.
//
//   thumb-database DBFILE FILE...

#include <ravlo/platform/io/Streams.h>
#include <ravlo/thumbs/ThumbDatabase.h>

#include <cstdio>
#include <string>

namespace {

bool save(TThumbDatabase& db, const std::string& dbFile) {
    // Writers of the same database take turns from their load to their
    // save; readers need no turn.
    if (!db.SaveToFile(dbFile)) {
        std::fprintf(stderr, "cannot save %s\n", dbFile.c_str());
        return false;
    }
    return true;
}

void list(TThumbDatabase& db) {
    for (const TThumbEntryInfo& entry : db.ListEntries()) {
        std::printf("  %s: %lld bytes of file, %lld bytes of data in %s, values %lld %lld\n",
                    entry.FileName.c_str(), static_cast<long long>(entry.FileSize),
                    static_cast<long long>(entry.DataSize), entry.FrameID.c_str(),
                    static_cast<long long>(entry.UserValue1),
                    static_cast<long long>(entry.UserValue2));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DBFILE FILE...\n", argv[0]);
        return 2;
    }
    const std::string dbFile = argv[1];
    {
        const ravlo::ThumbDatabaseUpdateLock turn(dbFile);
        TThumbDatabase db;
        db.LoadFromFile(dbFile); // a missing file is an empty database
        for (int i = 2; i < argc; ++i) {
            // The data handed over: the whole stream, as it stands at its end
            // once written.
            TMemoryStream data;
            const std::string text = std::string("data of ") + argv[i];
            data.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
            if (!db.AddEntry(argv[i], data, i, 10 * i, "SESC", TThumbDatabase::tdCompressed,
                             TThumbDatabase::tdForce)) {
                std::printf("not stored: %s\n", argv[i]);
            }
        }
        if (!save(db, dbFile)) {
            return 1;
        }
    }

    const ravlo::ThumbDatabaseUpdateLock turn(dbFile);
    TThumbDatabase db;
    db.LoadFromFile(dbFile);
    std::printf("%lld entries:\n", static_cast<long long>(db.EntryCount));
    list(db);
    // An entry is found while its file keeps the size it had.
    TMemoryStream data;
    std::int64_t value1 = 0, value2 = 0;
    std::string frameID;
    if (db.ReadEntry(argv[2], data, value1, value2, frameID)) {
        std::printf("read %s: \"%.*s\"\n", argv[2], static_cast<int>(data.GetSize()),
                    reinterpret_cast<const char*>(data.GetMemory()));
    }
    if (db.DeleteEntry(argv[2])) {
        std::printf("deleted %s\n", argv[2]);
    }
    std::printf("pruned %lld entries of files that are gone\n",
                static_cast<long long>(db.PruneEntries()));
    std::printf("%lld entries left\n", static_cast<long long>(db.EntryCount));
    if (db.EntryCount > 0 && !save(db, dbFile)) {
        return 1;
    }
    return 0;
}
