#pragma once

// The inputs of a batch render, one at a time: files as given, folders
// walked recursively, and "-" read as a list of names (files or folders),
// one a line. Nothing is collected: the walk holds only the folders it is
// inside of, so a library of any size costs the same memory.

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace ravlo::cli {

struct InputItem {
    std::string path;     // the name to open
    std::string relative; // the name as given, normalised, without a root
    std::string error;    // when not empty: why this input cannot be used
};

class InputWalk {
public:
    // Extensions are compared without case and without their dot; they
    // filter what folders and lists give, not files named in Inputs. "-" in
    // Inputs reads names from Stdin.
    InputWalk(std::vector<std::string> inputs, std::vector<std::string> extensions,
              std::istream& stdinStream);

    // The next input; false when there are no more (or reading the list
    // was interrupted).
    bool next(InputItem& item);

    // How many items a walk of Inputs gives, by walking once more; empty
    // when a list comes from standard input, which can be read only once.
    static std::optional<std::size_t> count(const std::vector<std::string>& inputs,
                                            const std::vector<std::string>& extensions);

    // The audio types the library decodes, by extension.
    static std::vector<std::string> defaultExtensions();

private:
    bool wanted(const std::filesystem::path& file) const;
    bool nextFromFolders(InputItem& item);
    void startInput(const std::string& name, bool fromList, InputItem& item, bool& produced);

    std::vector<std::string> inputs_;
    std::vector<std::string> extensions_;
    std::istream& stdin_;
    std::size_t nextInput_ = 0;
    bool readingStdin_ = false;
    // The open folders, innermost last, each with the name it was reached by.
    struct OpenFolder {
        std::filesystem::directory_iterator it;
        std::filesystem::path reachedAs;
    };
    std::vector<OpenFolder> folders_;
};

// Name as given, lexically normalised, its root dropped; empty when it
// climbs above where it starts ("../x").
std::string RelativeName(const std::filesystem::path& name);

} // namespace ravlo::cli
