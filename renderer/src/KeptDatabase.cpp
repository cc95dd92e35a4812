#include "KeptDatabase.h"

namespace ravlo::detail {

KeptDatabase::Kept& KeptDatabase::kept() {
    // One per thread: a database object serves one thread, and each of a
    // batch's threads goes through the folders on its own.
    thread_local Kept kept;
    return kept;
}

TThumbDatabase& KeptDatabase::of(const std::string& file) {
    Kept& k = kept();
    // Taken before the load: a file replaced in between is newer than this
    // identity says, so the next call reads it again rather than trusting it.
    const auto identity = ravlo::io::IdentityOf(file);
    if (k.db && k.file == file && k.identity && identity && *k.identity == *identity)
        return *k.db;
    // A fresh object for every load: one that loaded before keeps the frames
    // of that file when this one is missing.
    auto db = std::make_unique<TThumbDatabase>();
    // The kept database serves every file of the folder; entries it read
    // must not stay inflated in memory.
    db->KeepEntriesAsStored = true;
    db->LoadFromFile(file);
    k.db = std::move(db);
    k.file = file;
    k.identity = identity;
    return *k.db;
}

void KeptDatabase::changing() {
    kept().identity.reset();
}

void KeptDatabase::saved(const std::string& file) {
    Kept& k = kept();
    if (k.file == file)
        k.identity = ravlo::io::IdentityOf(file);
}

} // namespace ravlo::detail
