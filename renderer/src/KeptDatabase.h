#pragma once

// The folder database a thread keeps loaded from one render to the next. A
// batch renders a folder's files one after another on each of its threads;
// loading the folder's database for every file made each file cost more
// the more files the folder held. The kept one is read again only when the
// file on disk is no longer the one it was loaded from or saved to: any
// save, ours or another program's, replaces the file or changes its times.

#include "platform/io/Files.h"
#include "thumbs/ThumbDatabase.h"

#include <memory>
#include <optional>
#include <string>

namespace ravlo::detail {

class KeptDatabase {
public:
    // The calling thread's database for File, loaded from disk unless the
    // kept one is File as it is on disk now.
    static TThumbDatabase& of(const std::string& file);

    // Called before the kept database is changed in memory: until saved(),
    // it no longer stands for the file and the next of() reads it again.
    static void changing();
    // The kept database is now what File holds on disk: called after a
    // save, within the writer's turn, so no other writer came between.
    static void saved(const std::string& file);

private:
    struct Kept {
        std::string file;
        std::optional<ravlo::io::FileIdentity> identity; // none: read it again
        std::unique_ptr<TThumbDatabase> db;
    };
    static Kept& kept();
};

} // namespace ravlo::detail
