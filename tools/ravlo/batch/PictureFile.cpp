#include "batch/PictureFile.h"

#include "platform/graphics/Png.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace ravlo::cli {
namespace fs = std::filesystem;

namespace {

std::string temporaryName(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    return (target.parent_path() /
            ("." + target.filename().string() + "." + std::to_string(::getpid()) + "-" +
             std::to_string(counter.fetch_add(1)) + ".tmp"))
        .string();
}

void syncFile(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot reopen " + name + ": " + std::strerror(errno));
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throw std::runtime_error("cannot write " + name + ": " + std::strerror(error));
}

} // namespace

void SavePngReplacing(const TBitmap32& picture, const std::string& target) {
    WriteFileReplacing(
        target, [&](const std::string& temporary) { SaveBitmap32ToPng(picture, temporary); });
}

void WriteFileReplacing(const std::string& target,
                        const std::function<void(const std::string& temporary)>& write) {
    const fs::path path(target);
    std::error_code ec;
    if (!path.parent_path().empty()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec)
            throw std::runtime_error("cannot make the folder " + path.parent_path().string() +
                                     ": " + ec.message());
    }
    const std::string temporary = temporaryName(path);
    try {
        write(temporary);
        syncFile(temporary);
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            throw std::runtime_error("cannot rename the file into " + target + ": " +
                                     std::strerror(errno));
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

} // namespace ravlo::cli
