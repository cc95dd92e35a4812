// SPDX-License-Identifier: MIT

#include "KeptDatabase.h"

#include "platform/io/Streams.h"
#include "renderer/BASSSampler.h"
#include "tags/id3v2.h"

namespace ravlo::detail {
namespace {

// Saving the whole file after every file is what made a folder's files cost
// more the more it held; once a second bounds that at any speed.
constexpr std::chrono::seconds kSaveEvery{1};

void addAgain(TThumbDatabase& db, const KeptDatabase::Pending& entry) {
    db.KeyFolder = entry.keyFolder;
    TMemoryStream stream;
    stream.WriteBuffer(entry.samples.data(), static_cast<std::int64_t>(entry.samples.size()));
    // Ours is the newer: the file was decoded after the other writer's load.
    db.AddEntry(entry.fileName, stream, entry.modified, -1, SampleCacheFrameID,
                TThumbDatabase::tdCompressed, TThumbDatabase::tdForce);
}

} // namespace

KeptDatabase::Kept::~Kept() {
    try {
        flush(*this);
    } catch (...) {
        // A thread's end is no place to fail; the entries are decoded again.
    }
}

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
    if (k.db && k.file == file && k.identity && identity && *k.identity == *identity) {
        return *k.db;
    }
    if (k.file != file) {
        k.pending.clear(); // saved by leaveOthersThan, or given up
        k.lastSave = {};
    }
    // A fresh object for every load: one that loaded before keeps the frames
    // of that file when this one is missing.
    auto db = std::make_unique<TThumbDatabase>();
    // The kept database serves every file of the folder; entries it read
    // must not stay inflated in memory.
    db->KeepEntriesAsStored = true;
    db->LoadFromFile(file);
    if (db->CatalogPairsWithFrames()) {
        for (const Pending& entry : k.pending) {
            addAgain(*db, entry);
        }
    }
    k.db = std::move(db);
    k.file = file;
    k.identity = identity;
    return *k.db;
}

ravlo::DatabaseFlushReport KeptDatabase::leaveOthersThan(const std::string& file) {
    Kept& k = kept();
    if (k.file == file || k.pending.empty()) {
        return {};
    }
    return flush(k);
}

void KeptDatabase::discardChanges() {
    kept().identity.reset();
}

bool KeptDatabase::added(Pending entry) {
    Kept& k = kept();
    k.pending.push_back(std::move(entry));
    return !k.defer || std::chrono::steady_clock::now() - k.lastSave >= kSaveEvery;
}

void KeptDatabase::saved(const std::string& file) {
    Kept& k = kept();
    if (k.file != file) {
        return;
    }
    k.identity = ravlo::io::IdentityOf(file);
    k.pending.clear();
    k.lastSave = std::chrono::steady_clock::now();
}

std::size_t KeptDatabase::saveFailed() {
    Kept& k = kept();
    const std::size_t lost = k.pending.size();
    k.pending.clear();
    k.identity.reset();
    // Not tried again for every file of a folder that takes no save.
    k.lastSave = std::chrono::steady_clock::now();
    return lost;
}

ravlo::DatabaseFlushReport KeptDatabase::flush() {
    return flush(kept());
}

ravlo::DatabaseFlushReport KeptDatabase::flush(Kept& k) {
    if (k.pending.empty()) {
        return {};
    }
    const std::string file = k.file;
    const ravlo::ThumbDatabaseUpdateLock turn(file);
    TThumbDatabase& db = of(file);
    ravlo::DatabaseFlushReport report;
    if (!db.CatalogPairsWithFrames() || !db.SaveToFile(file)) {
        report.systemError = db.DatabaseTag->SaveSystemError;
        report.reason = "the database could not be saved";
        report.notStored = saveFailed();
        return report;
    }
    saved(file);
    return report;
}

} // namespace ravlo::detail

void ravlo::DeferThumbDatabaseSaves(bool defer) {
    ravlo::detail::KeptDatabase::deferSaves(defer);
}

ravlo::DatabaseFlushReport ravlo::FlushThumbDatabase() {
    try {
        return ravlo::detail::KeptDatabase::flush();
    } catch (...) {
        return {0, nullptr, 0};
    }
}
