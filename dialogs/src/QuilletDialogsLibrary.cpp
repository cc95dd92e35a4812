// SPDX-License-Identifier: MIT

#include "dialogs/QuilletDialogsLibrary.h"

#include "dialogrecords/QuilletDialogsTypes.h"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

// An unreadable link gives an empty path, which Candidates takes as a reason to leave out the
// places next to the executable.
fs::path ExecutableDir() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path{} : self.parent_path();
}

std::vector<std::string> TQuilletDialogsLibrary::Candidates(const fs::path& executableDir,
                                                            const char* overridePath) {
    // An override replaces the whole search: it yields one candidate or none, with no fall back to
    // the usual places. An empty value counts as unset.
    if (overridePath != nullptr && *overridePath != '\0') {
        std::error_code error;
        fs::path path = fs::absolute(overridePath, error);
        if (error) {
            return {};
        }
        // A directory gets the library's name appended. If the path cannot be examined,
        // is_directory gives false and the path is tried as written.
        if (fs::is_directory(path, error)) {
            path /= QuilletDialogsLibraryName;
        }
        return {path.string()};
    }
    std::vector<std::string> candidates;
    if (!executableDir.empty()) {
        // An executable in /opt/app/bin leads to /opt/app/bin first, then /opt/app/lib, and last
        // the bare name. Load takes the first candidate that opens.
        candidates.push_back((executableDir / QuilletDialogsLibraryName).string());
        candidates.push_back(
            (executableDir.parent_path() / "lib" / QuilletDialogsLibraryName).string());
    }
    candidates.emplace_back(QuilletDialogsLibraryName);
    return candidates;
}

std::unique_ptr<TQuilletDialogsLibrary> TQuilletDialogsLibrary::Load() {
    for (const std::string& candidate :
         Candidates(ExecutableDir(), std::getenv("QUILLETDIALOGS_PATH"))) {
        // A path with a slash is opened as it stands; a bare name goes to the
        // loader's own search. Neither looks in the current directory.
        if (auto module = ravlo::io::Module::load(candidate)) {
            return std::unique_ptr<TQuilletDialogsLibrary>(
                new TQuilletDialogsLibrary(std::move(module)));
        }
    }
    return nullptr;
}

TQuilletDialogsLibrary::~TQuilletDialogsLibrary() = default;

void* TQuilletDialogsLibrary::Resolve(const char* name) const {
    return module_.find(name);
}
