// SPDX-License-Identifier: MIT

#include "batch/OutputNames.h"

#include "batch/InputWalk.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>

namespace ravlo::cli {
namespace fs = std::filesystem;

namespace {

// Turns an input's relative name into the full name of its picture. The constructor checks the
// pattern once and throws on a bad one, so fill can cut out each placeholder without checking
// again. For each input, target runs fill, passes the result through RelativeName and joins it to
// the output folder. A name added to this list also needs its own branch in valueOf, which answers
// with the extension for whatever it does not recognise.
constexpr std::array<const char*, 5> kPlaceholders = {"path", "dir", "name", "stem", "ext"};

std::string valueOf(const std::string& placeholder, const fs::path& relative) {
    if (placeholder == "path")
        return relative.string();
    if (placeholder == "dir") {
        const std::string dir = relative.parent_path().string();
        // An input at the top has no folder; a slash added there would turn "{dir}{stem}.png" into
        // the absolute name "/01.png".
        return dir.empty() ? dir : dir + "/";
    }
    if (placeholder == "name")
        return relative.filename().string();
    if (placeholder == "stem")
        return relative.stem().string();
    const std::string ext = relative.extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

} // namespace

OutputNames::OutputNames(std::string outputDir, std::string pattern)
    : outputDir_(std::move(outputDir)), pattern_(std::move(pattern)) {
    for (std::size_t at = pattern_.find('{'); at != std::string::npos;
         at = pattern_.find('{', at + 1)) {
        const std::size_t close = pattern_.find('}', at);
        if (close == std::string::npos)
            throw std::invalid_argument("unclosed { in the name pattern");
        const std::string name = pattern_.substr(at + 1, close - at - 1);
        bool known = false;
        for (const char* p : kPlaceholders)
            known = known || name == p;
        if (!known)
            throw std::invalid_argument("unknown placeholder {" + name +
                                        "} in the name pattern (known: {path} {dir} {name} "
                                        "{stem} {ext})");
    }
    // Filled in, the pattern must end in a file's name: one that ends in a
    // folder (empty, ".", a "/" or {dir} at its end) would fail every input.
    // What follows the last "/" or {dir} is that name.
    std::size_t nameStart = 0;
    if (const std::size_t slash = pattern_.rfind('/'); slash != std::string::npos)
        nameStart = slash + 1;
    // {dir} is five characters long and fills in as empty or ending in "/", so the name starts
    // after it. The later of the two ends counts: "{dir}sub/" gives 5 and 9, which leaves nothing,
    // and is refused.
    if (const std::size_t dir = pattern_.rfind("{dir}"); dir != std::string::npos)
        nameStart = std::max(nameStart, dir + 5);
    const std::string last = pattern_.substr(nameStart);
    const bool endsInFolder = last.empty() || last == "." || last == "..";
    if (endsInFolder)
        throw std::invalid_argument("the name pattern '" + pattern_ +
                                    "' names no file: it must end in a file name, such as " +
                                    std::string(kDefaultPattern));
}

std::string OutputNames::fill(const std::string& relative) const {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = pattern_.find('{'); at != std::string::npos;
         at = pattern_.find('{', from)) {
        const std::size_t close = pattern_.find('}', at);
        out += pattern_.substr(from, at - from);
        out += valueOf(pattern_.substr(at + 1, close - at - 1), fs::path(relative));
        // The search goes on in the pattern, not in the filled-in text, so braces in an input's
        // own name are copied as they are.
        from = close + 1;
    }
    return out + pattern_.substr(from);
}

std::string OutputNames::target(const std::string& relative) const {
    if (relative.empty())
        return {};
    // The constructor sees only the pattern; "{ext}" passes there, yet fills in as nothing for an
    // input without an extension.
    const std::string name = RelativeName(fill(relative));
    // Also refuses a name that normalises to a folder ("x/").
    if (name.empty() || name.back() == '/')
        return {};
    return (fs::path(outputDir_) / name).string();
}

} // namespace ravlo::cli
