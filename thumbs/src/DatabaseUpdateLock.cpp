// SPDX-License-Identifier: MIT

#include "platform/io/Files.h"
#include "thumbs/ThumbDatabase.h"

#include <cerrno>
#include <filesystem>

namespace ravlo {
namespace {

namespace fs = std::filesystem;

// The database file, links resolved: writers that name it through different
// links or relative names take turns on one folder.
fs::path resolvedName(const std::string& databaseFile) {
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(databaseFile, ec), ec);
    if (!ec && resolved.has_parent_path())
        return resolved;
    const std::string folder = io::ExtractFilePath(databaseFile);
    return fs::path(folder.empty() ? std::string(".") : folder) / io::ExtractFileName(databaseFile);
}

// The folder's lock failed because this file system does not lock folders
// (not because another holder has it, or the folder is gone).
bool foldersNotLockable(int error) {
    return error == EBADF || error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

} // namespace

ThumbDatabaseUpdateLock::ThumbDatabaseUpdateLock(const std::string& DatabaseFile,
                                                 io::FileLock::Wait wait)
    : lock_(resolvedName(DatabaseFile).parent_path().string(), wait) {
    if (!lock_.held() && foldersNotLockable(lock_.error())) {
        const fs::path database = resolvedName(DatabaseFile);
        // Left in place: a writer that removed it could let the next two
        // lock different files of one name.
        lockFile_.emplace(
            (database.parent_path() / ("." + database.filename().string() + ".lock")).string(),
            wait, io::FileLock::Open::lockFile);
    }
}

} // namespace ravlo
