// SPDX-License-Identifier: MIT

#include "commands/DbRemove.h"

#include "commands/Commands.h"
#include "platform/io/Files.h"
#include "thumbs/ThumbDatabase.h"

#include <filesystem>
#include <functional>
#include <iostream>
#include <system_error>

namespace ravlo::cli {
namespace {

const char* boolText(bool value) {
    return value ? "True" : "False";
}

// Loads the database under the writers' turn, lets `change` take entries
// out, and writes the rest back. The tag library writes no tag without
// frames, so a database left without entries is removed instead: a missing
// database answers like an empty one.
int changeDatabase(const std::string& dbFile, const std::function<bool(TThumbDatabase&)>& change) {
    if (!ravlo::io::FileExists(dbFile)) {
        std::cerr << "ravlo db: " << dbFile << ": no such database file\n";
        return kExitFailure;
    }
    const ravlo::ThumbDatabaseUpdateLock turn(dbFile);
    TThumbDatabase db;
    std::cout << "LoadFromFile: " << boolText(db.LoadFromFile(dbFile)) << "\n";
    if (!change(db))
        return kExitFailure;
    if (db.EntryCount == 0) {
        std::error_code error;
        std::filesystem::remove(dbFile, error);
        if (error) {
            std::cerr << "ravlo db: " << dbFile
                      << ": cannot remove the emptied database: " << error.message() << "\n";
            return kExitFailure;
        }
        std::cout << "Removed: no entries left\n";
        return kExitSuccess;
    }
    const bool saved = db.SaveToFile(dbFile);
    std::cout << "SaveToFile: " << boolText(saved) << "\n";
    return saved ? kExitSuccess : kExitFailure;
}

// Why the database refuses to take entries out, when it is its layout.
bool layoutRefused(const TThumbDatabase& db, const std::string& dbFile) {
    if (db.CatalogPairsWithFrames())
        return false;
    std::cerr << "ravlo db: " << dbFile
              << ": its catalogue does not pair with its frames (damaged, or written by another "
                 "program); nothing changed\n";
    return true;
}

} // namespace

int deleteDbEntry(const std::string& dbFile, const std::string& file) {
    return changeDatabase(dbFile, [&](TThumbDatabase& db) {
        if (layoutRefused(db, dbFile))
            return false;
        const bool deleted = db.DeleteEntry(file);
        std::cout << "DeleteEntry: " << boolText(deleted) << "\n";
        if (!deleted)
            std::cerr << "ravlo db: " << dbFile << ": no entry for " << file << "\n";
        return deleted;
    });
}

int pruneDbEntries(const std::string& dbFile) {
    return changeDatabase(dbFile, [&](TThumbDatabase& db) {
        if (layoutRefused(db, dbFile))
            return false;
        const std::int64_t removed = db.PruneEntries();
        std::cout << "PruneEntries: " << removed << "\n";
        return removed >= 0;
    });
}

} // namespace ravlo::cli
