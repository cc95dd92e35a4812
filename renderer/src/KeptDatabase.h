// SPDX-License-Identifier: MIT

#pragma once

// The folder database a thread keeps loaded from one render to the next. A
// batch renders a folder's files one after another on each of its threads;
// loading the folder's database for every file, and writing it whole after
// every file, made each file cost more the more files the folder held.
//
// The kept database is read again only when the file on disk is no longer
// the one it was loaded from or saved to: any save, ours or another
// program's, replaces the file or changes its times. Entries a thread that
// defers its saves adds are saved at once when its last save is a second
// old or more, else with a later one, so a folder's database is written
// about once a second however fast its files go. Entries not saved yet are kept beside it and
// added again when another writer's save makes it read the file again. A
// kill loses at most the last second's entries, which a later render
// decodes again.

#include "platform/io/Files.h"
#include "renderer/DatabaseFlush.h"
#include "thumbs/ThumbDatabase.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ravlo::detail {

class KeptDatabase {
public:
    // An entry added in memory and not saved yet.
    struct Pending {
        std::string fileName;
        std::string keyFolder;
        std::vector<std::uint8_t> samples;
        std::int64_t modified = 0;
    };

    // The calling thread's database for File, loaded from disk unless the
    // kept one is File as it is on disk now. Called within the writer's turn
    // by a writer.
    static TThumbDatabase& of(const std::string& file);
    // Saves what the kept database of another file than File has not saved:
    // called before the thread turns to File, outside any writer's turn.
    static ravlo::DatabaseFlushReport leaveOthersThan(const std::string& file);
    // The kept database was changed in a way that is not to be saved: the
    // next of() reads the file again (and adds the pending entries again).
    static void discardChanges();
    // An entry was added to the kept database; true when a save is due now
    // (always, unless the thread defers its saves).
    static bool added(Pending entry);
    static void deferSaves(bool defer) { kept().defer = defer; }
    // The kept database is now what File holds on disk: called after a
    // save, within the writer's turn, so no other writer came between.
    static void saved(const std::string& file);
    // A save failed: the pending entries are given up (the file is read
    // again next time); returns how many.
    static std::size_t saveFailed();
    // Saves the pending entries, taking the writer's turn.
    static ravlo::DatabaseFlushReport flush();

private:
    struct Kept {
        std::string file;
        std::optional<ravlo::io::FileIdentity> identity; // none: read it again
        std::unique_ptr<TThumbDatabase> db;
        std::vector<Pending> pending;
        std::chrono::steady_clock::time_point lastSave{};
        bool defer = false;
        ~Kept();
    };
    static Kept& kept();
    static ravlo::DatabaseFlushReport flush(Kept& k);
};

} // namespace ravlo::detail
