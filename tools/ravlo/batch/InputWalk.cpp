// SPDX-License-Identifier: MIT

#include "batch/InputWalk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <istream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>

namespace ravlo::cli {
namespace fs = std::filesystem;

namespace {

std::string lowered(std::string text) {
    // Taken as unsigned char because tolower is undefined for negative values, which bytes above
    // 127 are where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "flac, mp3" splits into "flac" and " mp3": blanks around a name are no
// part of it.
std::string trimmed(const std::string& text) {
    // All blanks, or nothing at all, gives an empty string. For " mp3 " the first kept index is 1
    // and the last 3, so 3 characters are taken.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string withoutDot(const std::string& extension) {
    // Drops a single leading dot, so a typed "mp3" or ".mp3" and the ".mp3" that path::extension
    // returns compare equal.
    return extension.starts_with('.') ? extension.substr(1) : extension;
}

bool climbs(const fs::path& name) {
    // Compares whole components, so a name such as "a..b" does not count as climbing.
    return std::any_of(name.begin(), name.end(), [](const fs::path& part) { return part == ".."; });
}

// "dir/" as "dir"; the root stays itself.
fs::path withoutTrailingSeparator(const fs::path& name) {
    // "dir/" has an empty file name, and its parent path is "dir". "/" has no relative part and is
    // left alone.
    if (!name.has_filename() && name.has_relative_path())
        return name.parent_path();
    return name;
}

std::string insideName(const fs::path& name) {
    // The current folder itself becomes an empty prefix, so its files mirror as "x.mp3" rather
    // than "./x.mp3".
    return name == "." ? std::string() : name.string();
}

} // namespace

std::string MirrorName(const fs::path& name) {
    if (name.empty())
        return {};
    const fs::path normal = withoutTrailingSeparator(name.lexically_normal());
    // Normalising has folded inner ".." parts, so any that remain stand at the front and lead out
    // of the current folder.
    if (normal.is_relative() && !climbs(normal))
        return insideName(normal);
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    // Without a current folder there is nothing to compare with, so the name's last part has to
    // do.
    if (ec)
        return withoutTrailingSeparator(normal).filename().string();
    // Joining keeps an absolute name as it is. In "/home/u", "../u/x.mp3" becomes "/home/u/x.mp3"
    // and then "x.mp3", which is inside; "../Air" becomes "/home/Air", whose relative form climbs,
    // so the last line gives "Air".
    const fs::path absolute = withoutTrailingSeparator((here / normal).lexically_normal());
    const fs::path inside = absolute.lexically_relative(here);
    if (!inside.empty() && !climbs(inside))
        return insideName(inside);
    return absolute.filename().string();
}

std::string RelativeName(const fs::path& name) {
    // Normalised before the root is dropped, so "/a/../b.mp3" gives "b.mp3" and only a relative
    // name can still hold "..".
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
                     std::istream& stdinStream, char separator)
    : inputs_(std::move(inputs)), stdin_(stdinStream), separator_(separator) {
    for (const auto& e : extensions) {
        // Blanks go before the dot: " .MP3" becomes ".MP3", "MP3", then "mp3". The other way round
        // the blank would hide the dot.
        const std::string extension = lowered(withoutDot(trimmed(e)));
        // Blank entries are dropped. If none is left the list is empty, and wanted then takes
        // every file.
        if (!extension.empty())
            extensions_.push_back(extension);
    }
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
    // Stays false both for a folder that was opened and for a list name that was filtered out;
    // next simply goes round again.
    produced = false;
    std::error_code ec;
    const std::string mirrored = MirrorName(name);
    // A name that does not exist is no directory either, so it goes on as a file of 0 bytes and
    // whoever opens it finds the reason.
    if (fs::is_directory(name, ec)) {
        produced = enterFolder(name, mirrored, item);
        return;
    }
    if (fromList && !wanted(name))
        return;
    // Assigns the whole item, which clears the skipped flag and size left from the caller's
    // previous one.
    item = {name, mirrored, {}};
    item.bytes = fs::file_size(name, ec);
    // On failure file_size returns the largest possible value, which would wreck the totals.
    if (ec)
        item.bytes = 0;
    produced = true;
}

// Returns true when item was set to a message about the folder, false when the folder was opened
// and its entries will come from nextFromFolders.
bool InputWalk::enterFolder(const fs::path& reached, const fs::path& mirrored, InputItem& item) {
    struct stat info {};
    // stat follows links, so a link and the folder it points to have the same device and inode.
    if (::stat(reached.c_str(), &info) != 0) {
        item = {reached.string(), mirrored.string(),
                "cannot read the folder: " +
                    std::error_code(errno, std::system_category()).message()};
        return true;
    }
    const auto device = static_cast<std::uintmax_t>(info.st_dev);
    const auto inode = static_cast<std::uintmax_t>(info.st_ino);
    // Only folders still open are compared. A link to a folder above is refused, while one reached
    // by two separate routes is walked each time.
    for (const auto& open : folders_) {
        if (open.device == device && open.inode == inode) {
            item = {reached.string(), mirrored.string(),
                    "a link back into " + open.reachedAs.string() + ", not followed (a loop)"};
            item.skipped = true;
            return true;
        }
    }
    std::error_code ec;
    fs::directory_iterator it(reached, ec);
    if (ec) {
        item = {reached.string(), mirrored.string(), "cannot read the folder: " + ec.message()};
        return true;
    }
    // Pushed only once it could be opened. Pushing may move the stack's elements, so a reference
    // into it is no longer valid afterwards.
    folders_.push_back({std::move(it), reached, mirrored, device, inode});
    return false;
}

bool InputWalk::nextFromFolders(InputItem& item) {
    while (!folders_.empty()) {
        OpenFolder& top = folders_.back();
        std::error_code ec;
        if (top.it == fs::directory_iterator()) {
            // The parent's iterator was moved on before this folder was entered, so the parent
            // resumes at its next entry.
            folders_.pop_back();
            continue;
        }
        // Copied, because the increment below changes what the iterator refers to.
        const fs::directory_entry entry = *top.it;
        const fs::path reached = top.reachedAs / entry.path().filename();
        const fs::path mirrored = top.mirroredAs / entry.path().filename();
        // Moved on before enterFolder, which may push onto the stack and leave top dangling.
        top.it.increment(ec);
        if (ec) {
            // The rest of this folder cannot be listed: report it once.
            item = {top.reachedAs.string(), top.mirroredAs.string(),
                    "cannot read the folder: " + ec.message()};
            folders_.pop_back();
            return true;
        }
        // Links to folders are followed; enterFolder refuses a loop.
        if (entry.is_directory(ec)) {
            if (enterFolder(reached, mirrored, item))
                return true;
            // The new folder is now on top, so its files come before the rest of its parent's: the
            // walk goes depth first.
            continue;
        }
        if (wanted(entry.path())) {
            item = {reached.string(), mirrored.string(), {}};
            item.bytes = entry.file_size(ec);
            if (ec)
                item.bytes = 0;
            return true;
        }
    }
    return false;
}

bool InputWalk::next(InputItem& item) {
    for (;;) {
        // Open folders are emptied before another name is taken, so only one input's tree is open
        // at a time.
        if (nextFromFolders(item))
            return true;
        std::string name;
        if (readingStdin_) {
            if (!std::getline(stdin_, name, separator_)) {
                // The end of the list leads back to the arguments, so names given after "-" are
                // still taken.
                readingStdin_ = false;
                continue;
            }
            // Drops the carriage return of lists with CRLF line ends. With another separator the
            // name is kept byte for byte, as it may really end in one.
            if (separator_ == '\n' && !name.empty() && name.back() == '\r')
                name.pop_back();
            if (name.empty())
                continue;
        } else {
            if (nextInput_ >= inputs_.size())
                return false;
            name = inputs_[nextInput_++];
            // Has this meaning only among the arguments; a "-" inside the list is an ordinary
            // name.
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

std::optional<WalkTotals> InputWalk::count(const std::vector<std::string>& inputs,
                                           const std::vector<std::string>& extensions) {
    if (std::find(inputs.begin(), inputs.end(), "-") != inputs.end())
        return std::nullopt;
    // The constructor needs a stream, but without "-" among the inputs it is not read.
    std::istringstream none;
    InputWalk walk(inputs, extensions, none);
    WalkTotals totals;
    InputItem item;
    while (walk.next(item)) {
        // Messages about folders count as items too, with 0 bytes, just as a render is handed
        // them.
        ++totals.files;
        totals.bytes += item.bytes;
    }
    return totals;
}

} // namespace ravlo::cli
