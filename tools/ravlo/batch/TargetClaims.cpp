// SPDX-License-Identifier: MIT

#include "batch/TargetClaims.h"

#include "platform/io/CaseFolding.h"

#include <filesystem>

namespace ravlo::cli {
namespace fs = std::filesystem;

namespace {

// An output's folder may not be made yet: its nearest folder that is
// decides, as a new folder takes its parent's file system and case-folding
// flag.
std::string nearestExisting(fs::path folder) {
    std::error_code ec;
    while (!folder.empty() && !fs::is_directory(folder, ec)) {
        const fs::path parent = folder.parent_path();
        if (parent == folder)
            break;
        folder = parent;
    }
    return folder.empty() ? std::string(".") : folder.string();
}

} // namespace

TargetClaims::TargetClaims(FoldsCase foldsCase) : foldsCase_(std::move(foldsCase)) {
    if (!foldsCase_)
        foldsCase_ = [](const std::string& folder) { return ravlo::io::FolderFoldsCase(folder); };
}

std::string TargetClaims::keyOf(const std::string& target) {
    const std::string folder = fs::path(target).parent_path().string();
    auto [at, added] = folding_.try_emplace(folder, false);
    if (added)
        at->second = foldsCase_(nearestExisting(folder));
    // The whole name folded: on such a file system the folders in it are
    // told apart no better than the file.
    return at->second ? ravlo::io::UpperCaseName(target) : target;
}

std::string TargetClaims::claim(const std::string& target, const std::string& input,
                                std::string* heldAs) {
    std::lock_guard guard(lock_);
    const auto [at, added] = owners_.try_emplace(keyOf(target), Owner{input, target});
    if (added || at->second.input == input)
        return {};
    if (heldAs)
        *heldAs = at->second.target;
    return at->second.input;
}

} // namespace ravlo::cli
