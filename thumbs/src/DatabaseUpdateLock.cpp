#include "platform/io/Files.h"
#include "thumbs/ThumbDatabase.h"

#include <filesystem>

namespace ravlo {
namespace {

// The folder the database file lives in, links resolved: writers that name
// it through different links or relative names take turns on one folder.
std::string folderOf(const std::string& databaseFile) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(databaseFile, ec), ec);
    if (!ec && resolved.has_parent_path())
        return resolved.parent_path().string();
    const std::string folder = io::ExtractFilePath(databaseFile);
    return folder.empty() ? std::string(".") : folder;
}

} // namespace

ThumbDatabaseUpdateLock::ThumbDatabaseUpdateLock(const std::string& DatabaseFile,
                                                 io::FileLock::Wait wait)
    : lock_(folderOf(DatabaseFile), wait) {}

} // namespace ravlo
