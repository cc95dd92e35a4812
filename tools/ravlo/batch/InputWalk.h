// SPDX-License-Identifier: MIT

#pragma once

// The inputs of a batch render, one at a time: files as given, folders
// walked recursively (links to folders followed, never into a folder the
// walk is already inside of), and "-" read as a list of names (files or
// folders), one a line or NUL-separated. Nothing is collected: the walk
// holds only the folders it is inside of, so a library of any size costs
// the same memory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace ravlo::cli {

struct InputItem {
    std::string path;         // the name to open
    std::string relative;     // the name its outputs mirror (see MirrorName)
    std::string error;        // when not empty: why this input cannot be used
    bool skipped = false;     // the error tells why it was passed over, not a failure
    std::uintmax_t bytes = 0; // the file's size when the walk saw it
};

struct WalkTotals {
    std::size_t files = 0;
    std::uintmax_t bytes = 0;
};

class InputWalk {
public:
    // Extensions are compared without case, blanks and their dot; they
    // filter what folders and lists give, not files named in Inputs. "-" in
    // Inputs reads names from Stdin, separated by Separator.
    InputWalk(std::vector<std::string> inputs, std::vector<std::string> extensions,
              std::istream& stdinStream, char separator = '\n');

    // The next input; false when there are no more (or reading the list
    // was interrupted).
    bool next(InputItem& item);

    // How many items a walk of Inputs gives and their bytes, by walking
    // once more; empty when a list comes from standard input, which can be
    // read only once.
    static std::optional<WalkTotals> count(const std::vector<std::string>& inputs,
                                           const std::vector<std::string>& extensions);

    // The audio types the library decodes, by extension.
    static std::vector<std::string> defaultExtensions();

private:
    bool wanted(const std::filesystem::path& file) const;
    bool nextFromFolders(InputItem& item);
    void startInput(const std::string& name, bool fromList, InputItem& item, bool& produced);
    // Opens a folder of the walk; false (and Item set) when it cannot be
    // read or is one the walk is already inside of.
    bool enterFolder(const std::filesystem::path& reached, const std::filesystem::path& mirrored,
                     InputItem& item);

    std::vector<std::string> inputs_;
    std::vector<std::string> extensions_;
    std::istream& stdin_;
    const char separator_;
    std::size_t nextInput_ = 0;
    bool readingStdin_ = false;
    // The open folders, innermost last, each with the name it was reached
    // by, the name its files mirror, and its identity for loop detection.
    struct OpenFolder {
        std::filesystem::directory_iterator it;
        std::filesystem::path reachedAs;
        std::filesystem::path mirroredAs;
        std::uintmax_t device = 0, inode = 0;
    };
    std::vector<OpenFolder> folders_;
};

// Name as given, lexically normalised, its root dropped; empty when it
// climbs above where it starts ("../x").
std::string RelativeName(const std::filesystem::path& name);

// The name an input's outputs mirror. A name that stays inside the current
// folder mirrors as given, normalised ("./a/../b/x.mp3" gives "b/x.mp3"); so
// does an absolute or climbing name that leads inside it. Any other input
// mirrors from its own top: a folder from its own name ("/srv/music/Air" and
// "../Air" give "Air"), a file as its own name.
std::string MirrorName(const std::filesystem::path& name);

} // namespace ravlo::cli
