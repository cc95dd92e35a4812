// SPDX-License-Identifier: MIT

#pragma once

// Where a batch render writes each picture: the output folder joined with a
// name pattern filled in from the input's relative name.
//
// Placeholders: {path} the relative name itself ("Artist/Album/01.flac"),
// {dir} its folder with a trailing "/" ("Artist/Album/", empty at the top),
// {name} the file name ("01.flac"), {stem} the file name without its
// extension ("01"), {ext} the extension without its dot ("flac").

#include <optional>
#include <string>

namespace ravlo::cli {

class OutputNames {
public:
    // The default keeps the input's extension, so "song.flac" and
    // "song.mp3" side by side get pictures of their own.
    static constexpr const char* kDefaultPattern = "{path}.png";

    // Throws std::invalid_argument for an unknown or unclosed placeholder.
    OutputNames(std::string outputDir, std::string pattern);

    // The picture's full name; empty when the filled-in pattern would lead
    // outside the output folder or names no file.
    std::string target(const std::string& relative) const;

private:
    std::string fill(const std::string& relative) const;

    std::string outputDir_;
    std::string pattern_;
};

} // namespace ravlo::cli
