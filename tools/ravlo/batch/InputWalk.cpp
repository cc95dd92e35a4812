#include "batch/InputWalk.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <sstream>
#include <system_error>

namespace ravlo::cli {
namespace fs = std::filesystem;

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string withoutDot(const std::string& extension) {
    return extension.starts_with('.') ? extension.substr(1) : extension;
}

} // namespace

std::string RelativeName(const fs::path& name) {
    const fs::path normal = name.lexically_normal().relative_path();
    for (const auto& part : normal) {
        if (part == "..")
            return {};
    }
    std::string text = normal.string();
    // "." or "dir/." normalise to a trailing separator or a dot alone.
    if (text == ".")
        return {};
    return text;
}

std::vector<std::string> InputWalk::defaultExtensions() {
    // What the decoders read: FFmpeg's common audio containers and the
    // tracker modules libopenmpt plays.
    return {"mp3", "mp2", "mp1", "mpa", "wav",  "aif", "aiff", "aifc", "flac", "aac",
            "m4a", "m4b", "ogg", "oga", "opus", "wma", "wv",   "ape",  "mpc",  "ac3",
            "mod", "xm",  "s3m", "it",  "mptm", "mtm", "669",  "med",  "okt",  "umx"};
}

InputWalk::InputWalk(std::vector<std::string> inputs, std::vector<std::string> extensions,
                     std::istream& stdinStream)
    : inputs_(std::move(inputs)), stdin_(stdinStream) {
    for (const auto& e : extensions)
        extensions_.push_back(lowered(withoutDot(e)));
}

bool InputWalk::wanted(const fs::path& file) const {
    if (extensions_.empty())
        return true;
    const std::string ext = lowered(withoutDot(file.extension().string()));
    return std::find(extensions_.begin(), extensions_.end(), ext) != extensions_.end();
}

// A name given directly (argument or list line): a folder starts a walk.
// A file named on the command line is taken whatever its extension, so a
// typing slip is reported rather than passed over; a list is filtered like
// a folder, since it is usually made by a program such as find.
void InputWalk::startInput(const std::string& name, bool fromList, InputItem& item,
                           bool& produced) {
    produced = false;
    std::error_code ec;
    if (fs::is_directory(name, ec)) {
        fs::directory_iterator it(name, ec);
        if (ec) {
            item = {name, RelativeName(name), "cannot read the folder: " + ec.message()};
            produced = true;
            return;
        }
        folders_.push_back({std::move(it), fs::path(name)});
        return;
    }
    if (fromList && !wanted(name))
        return;
    item = {name, RelativeName(name), {}};
    produced = true;
}

bool InputWalk::nextFromFolders(InputItem& item) {
    while (!folders_.empty()) {
        OpenFolder& top = folders_.back();
        std::error_code ec;
        if (top.it == fs::directory_iterator()) {
            folders_.pop_back();
            continue;
        }
        const fs::directory_entry entry = *top.it;
        const fs::path reached = top.reachedAs / entry.path().filename();
        top.it.increment(ec);
        if (ec) {
            // The rest of this folder cannot be listed: report it once.
            folders_.pop_back();
            item = {reached.parent_path().string(), RelativeName(reached.parent_path()),
                    "cannot read the folder: " + ec.message()};
            return true;
        }
        // Symbolic links to folders are not followed: a link back up would
        // make the walk endless.
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
            fs::directory_iterator inner(entry.path(), ec);
            if (ec) {
                item = {reached.string(), RelativeName(reached),
                        "cannot read the folder: " + ec.message()};
                return true;
            }
            folders_.push_back({std::move(inner), reached});
            continue;
        }
        if (wanted(entry.path())) {
            item = {reached.string(), RelativeName(reached), {}};
            return true;
        }
    }
    return false;
}

bool InputWalk::next(InputItem& item) {
    for (;;) {
        if (nextFromFolders(item))
            return true;
        std::string name;
        if (readingStdin_) {
            if (!std::getline(stdin_, name)) {
                readingStdin_ = false;
                continue;
            }
            if (!name.empty() && name.back() == '\r')
                name.pop_back();
            if (name.empty())
                continue;
        } else {
            if (nextInput_ >= inputs_.size())
                return false;
            name = inputs_[nextInput_++];
            if (name == "-") {
                readingStdin_ = true;
                continue;
            }
        }
        bool produced = false;
        startInput(name, readingStdin_, item, produced);
        if (produced)
            return true;
    }
}

std::optional<std::size_t> InputWalk::count(const std::vector<std::string>& inputs,
                                            const std::vector<std::string>& extensions) {
    if (std::find(inputs.begin(), inputs.end(), "-") != inputs.end())
        return std::nullopt;
    std::istringstream none;
    InputWalk walk(inputs, extensions, none);
    std::size_t n = 0;
    InputItem item;
    while (walk.next(item))
        ++n;
    return n;
}

} // namespace ravlo::cli
