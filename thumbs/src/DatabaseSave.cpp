// Writing the database file. The tag library writes a tag in place; for a
// file that several renders may save at once that could leave a file mixing
// two saves, or a torn one after a crash. So the database is written into a
// fresh file beside the old one and renamed over it: readers and later
// writers see the old file or the new one, never a mixture, and the last
// rename wins.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>

#include "demo/HelperMorvane.h"
#include "platform/io/Files.h"
#include "tags/id3v2.h"
#include "Catalog.h"
#include "FrameAccess.h"
#include "thumbs/ThumbDatabase.h"

namespace {

using namespace ravlo::detail;

constexpr char kCatalogFrameID[] = "CATA";
// Attributes a replacement must carry over from the file it replaces.
constexpr int kKeptAttributes = faReadOnly | faHidden | faSysFile;
// The result used when the save did not get as far as the tag library.
constexpr std::uint16_t kNotSaved = idrInOutError;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A new, empty file beside the target, removed again unless it was renamed
// into place. Created with mode 0666 so that the process umask applies as it
// would to any new file.
class ReplacementFile {
public:
    explicit ReplacementFile(const std::string& target) {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        const std::string stem = ravlo::io::ExtractFilePath(target) + "." + ravlo::io::ExtractFileName(target) + ".";
        for (int attempt = 0; attempt < 16; ++attempt) {
            std::string name = stem + std::to_string(::getpid()) + "-" +
                               std::to_string(counter.fetch_add(1)) + "-" +
                               std::to_string(random()) + ".tmp";
            const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = fd;
                name_ = std::move(name);
                return;
            }
            if (errno != EEXIST) break;
        }
    }
    ~ReplacementFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!name_.empty() && !renamed_) ::unlink(name_.c_str());
    }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool created() const { return fd_ >= 0; }
    int handle() const { return fd_; }
    const std::string& name() const { return name_; }
    void closeHandle() {
        ::close(fd_);
        fd_ = -1;
    }
    bool renameOver(const std::string& target) {
        renamed_ = ravlo::io::RenameFile(name_, target);
        return renamed_;
    }

private:
    std::string name_;
    int fd_ = -1;
    bool renamed_ = false;
};

// Pushes the new file's content to the disk before it replaces the old one,
// so that a crash right after the rename cannot leave an empty database.
void syncToDisk(const std::string& fileName) {
    Fd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

// True when fileName holds one tag and nothing behind it (or nothing at
// all): a database file of ours, which a fresh file may replace. Anything
// else (a file of audio named as the database) keeps what stands behind its
// tag, which only the tag library's own save does.
bool holdsTagAlone(const std::string& fileName) {
    Fd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    const off_t size = ::lseek(fd.get(), 0, SEEK_END);
    if (size == 0) return true;
    unsigned char header[10];
    if (size < 10 || ::pread(fd.get(), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
        return false;
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3' || header[3] == 0xFF || header[4] == 0xFF)
        return false;
    std::int64_t tagSize = 0;
    for (int i = 6; i < 10; ++i) {
        if (header[i] >= 0x80) return false;
        tagSize = (tagSize << 7) | header[i];
    }
    return 10 + tagSize >= size;
}

// The in-place path, for files that are not ours alone and for folders where
// no file can be created beside the database (not writable while the file is).
std::uint16_t saveInPlace(Tid3v2tag& tag, const std::string& fileName, int remembered) {
    // The tag library refuses hidden files.
    ravlo::io::FileSetAttr(fileName, remembered & ~faHidden);
    std::uint16_t result = kNotSaved;
    try {
        result = tag.SaveToFile(fileName, 255, 255, -1);
    } catch (...) {
    }
    ravlo::io::FileSetAttr(fileName, remembered | faHidden);
    return result;
}

// A database reached through a symbolic link is replaced where it lives; the
// link stays a link.
std::string replacedPath(const std::string& fileName) {
    std::error_code error;
    if (!std::filesystem::is_symlink(fileName, error)) return fileName;
    const std::filesystem::path target = std::filesystem::canonical(fileName, error);
    return error ? fileName : target.string();
}

std::uint16_t saveReplacing(Tid3v2tag& tag, const std::string& linkOrFile) {
    const std::string fileName = replacedPath(linkOrFile);
    const bool exists = ravlo::io::FileExists(fileName);
    int remembered = 0;
    if (exists) {
        const int attributes = ravlo::io::FileGetAttr(fileName);
        if (attributes >= 0) remembered = attributes & kKeptAttributes;
        // What the tag library would refuse in place is refused here too: a
        // read-only or system file is not the database's to replace.
        if (remembered & (faReadOnly | faSysFile)) {
            ravlo::io::FileSetAttr(fileName, remembered | faHidden);
            return idrFileAttributes;
        }
    }

    if (exists && !holdsTagAlone(fileName)) return saveInPlace(tag, fileName, remembered);
    ReplacementFile replacement(fileName);
    if (!replacement.created()) {
        if (exists) return saveInPlace(tag, fileName, remembered);
        // No file can be created in that folder at all.
        return idrFileNotFound;
    }
    if (exists) {
        Fd original(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
        if (original.get() >= 0) ravlo::io::CopyFileMetadata(original.get(), replacement.handle());
        // The copied attributes include the hidden flag, which the tag
        // library refuses; it is set again before the rename.
        ravlo::io::FileSetAttr(replacement.name(), 0);
    }
    replacement.closeHandle();

    const std::string previousTagFileName = tag.FileName;
    const std::uint16_t result = tag.SaveToFile(replacement.name(), 255, 255, -1);
    if (result >= 256) {
        if (exists) ravlo::io::FileSetAttr(fileName, remembered | faHidden);
        return result;
    }
    ravlo::io::FileSetAttr(replacement.name(), remembered | faHidden);
    syncToDisk(replacement.name());
    if (!replacement.renameOver(fileName)) {
        tag.FileName = previousTagFileName;
        if (exists) ravlo::io::FileSetAttr(fileName, remembered | faHidden);
        return idrWriteError;
    }
    tag.FileName = linkOrFile;
    return result;
}

} // namespace

bool TThumbDatabase::SaveToFile(const std::string& FileName) {
    if (!Catalog.empty()) {
        const int k = FindFrameByID(*DatabaseTag, kCatalogFrameID);
        if (k == 0) return false;
        try {
            const std::string text = joinCatalogLines(Catalog);
            const auto index = static_cast<std::uint32_t>(k);
            replaceHeldData(*DatabaseTag, index, std::vector<std::uint8_t>(text.begin(), text.end()));
            // The catalogue is kept readable as it stands: never compressed.
            TFrameEntry& entry = DatabaseTag->FrameIndex.Entry(index);
            entry.FrameFlags[2] = static_cast<std::uint8_t>(
                entry.FrameFlags[2] & ~(ffCompression | ffDataLengthIndicator));
        } catch (...) {
            return false;
        }
    }
    std::uint16_t result = kNotSaved;
    try {
        result = saveReplacing(*DatabaseTag, FileName);
    } catch (...) {
        return false;
    }
    if (result != idrOK) return false;
    DatabaseFileName = FileName;
    return true;
}
