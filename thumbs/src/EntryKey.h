// SPDX-License-Identifier: MIT

#pragma once

// How a file is named in the catalogue and how its name line is recognised:
// by the name part alone in a folder's own database, by name and folder in a
// database that serves several folders. Names are compared without case only
// where the file's folder folds case: elsewhere "Intro.wav" and "intro.wav"
// are two files, and each has an entry of its own.

#include <string>
#include <string_view>
#include <vector>

namespace ravlo::detail {

class EntryKey {
public:
    // keyFolder empty: the file is written as given and found by its name
    // part. Otherwise it is written as its path relative to keyFolder and a
    // line matches only when its folder part is the file's folder, relative
    // to keyFolder or absolute.
    EntryKey(const std::string& fileName, const std::string& keyFolder);

    // The text of the entry's name line.
    const std::string& line() const { return line_; }
    bool matches(std::string_view line) const;

private:
    std::string line_;
    bool foldCase_ = false;
    std::string upperName_;            // set when foldCase_
    std::vector<std::string> folders_; // empty: any folder
};

// The text before the last '/', empty when there is none.
std::string_view folderPart(std::string_view path);

} // namespace ravlo::detail
