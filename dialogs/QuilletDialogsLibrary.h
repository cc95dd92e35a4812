// SPDX-License-Identifier: MIT

#pragma once

// Finding and loading the dialog library by name.
//
// Search order: beside the executable, then the build tree's lib/ folder
// next to the executable's bin/, then the dynamic loader's own path. The
// environment variable QUILLETDIALOGS_PATH, when set, replaces the search: it
// names the library file or the folder that holds it. The current directory
// is never searched.

#include "platform/io/Module.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TQuilletDialogsLibrary {
public:
    // The places tried, in order. A bare file name means "the loader's path".
    static std::vector<std::string> Candidates(const std::filesystem::path& executableDir,
                                               const char* overridePath);

    // Loads the first candidate that loads; nullptr when none does.
    static std::unique_ptr<TQuilletDialogsLibrary> Load();

    ~TQuilletDialogsLibrary();
    TQuilletDialogsLibrary(const TQuilletDialogsLibrary&) = delete;
    TQuilletDialogsLibrary& operator=(const TQuilletDialogsLibrary&) = delete;

    // The entry point of that name, or nullptr.
    void* Resolve(const char* name) const;

    template <typename Function> Function Resolve(const char* name) const {
        return reinterpret_cast<Function>(Resolve(name));
    }

private:
    explicit TQuilletDialogsLibrary(ravlo::io::Module module) : module_(std::move(module)) {}
    ravlo::io::Module module_;
};

// The folder of the running executable (empty if it cannot be told).
std::filesystem::path ExecutableDir();
