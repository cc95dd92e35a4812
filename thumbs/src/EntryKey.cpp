// SPDX-License-Identifier: MIT

#include "EntryKey.h"

#include "Catalog.h"
#include "platform/io/CaseFolding.h"

#include <filesystem>

namespace ravlo::detail {
namespace {

namespace fs = std::filesystem;

// Links resolved, so the same file reached by two names has one key; a
// path that cannot be resolved is taken as it reads.
fs::path resolved(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        return fs::path(path).lexically_normal();
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : canonical;
}

} // namespace

std::string_view folderPart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

EntryKey::EntryKey(const std::string& fileName, const std::string& keyFolder) : line_(fileName) {
    if (!keyFolder.empty()) {
        const fs::path file = resolved(fileName);
        const fs::path relative = file.lexically_relative(resolved(keyFolder));
        line_ = relative.empty() ? file.string() : relative.string();
        folders_ = {std::string(folderPart(line_)), std::string(folderPart(file.string()))};
    }
    // Asked of the file as the caller names it: that is the folder whose
    // file system decides whether "Intro.wav" and "intro.wav" are one file.
    foldCase_ = ravlo::io::NameFoldsCase(fileName);
    if (foldCase_)
        upperName_ = upperCaseName(fileNamePart(line_));
}

bool EntryKey::matches(std::string_view line) const {
    if (foldCase_ ? !catalogLineMatches(line, upperName_)
                  : fileNamePart(line) != fileNamePart(line_))
        return false;
    if (folders_.empty())
        return true;
    const std::string_view folder = folderPart(line);
    for (const auto& f : folders_)
        if (folder == f)
            return true;
    return false;
}

} // namespace ravlo::detail
