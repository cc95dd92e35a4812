// SPDX-License-Identifier: MIT

#include "commands/OutputGuard.h"

#include "platform/io/FileHandle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravlo::cli {
namespace {

// Decides whether an existing file may give way to an output, by its identity and by its first
// bytes. Inputs are kept as device and inode pairs behind a mutex. policy() wraps that lookup and
// the content check into one callback, and whyNotWrite() runs the same callback on a file it opens
// itself, so both give the same answer. Inputs have to be added before an output is asked about.
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kHeadBytes = 16;

// Builds the value lowest byte first, whatever the host's byte order: 02 00 00 00 gives 2. The
// cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the higher
// bits. The caller makes sure at + 4 bytes exist.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

// The binary form: version 1 or 2, flags 0 (16-bit) or 1 (8-bit), then the
// sample rate and samples per pixel, neither of them 0.
bool isWaveformDat(const std::string& head) {
    if (head.size() < 16)
        return false;
    const std::uint32_t version = le32(head, 0);
    return (version == 1 || version == 2) && le32(head, 4) <= 1 && le32(head, 8) != 0 &&
           le32(head, 12) != 0;
}

// The JSON form is an object.
bool isWaveformJson(const std::string& head) {
    for (const char c : head) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        return c == '{';
    }
    return false;
}

// pread takes its own offset, so the descriptor's position stays where it was. A short read is
// continued from where it stopped, and a shorter file gives a shorter string.
std::string readHead(int fd) {
    std::string head(kHeadBytes, '\0');
    std::size_t got = 0;
    while (got < kHeadBytes) {
        const ssize_t n = ::pread(fd, head.data() + got, kHeadBytes - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    return head;
}

} // namespace

std::string NotOfKind(OutputKind kind, const std::string& head) {
    if (head.empty())
        return {};
    switch (kind) {
    case OutputKind::picture:
        if (head.size() >= 8 && head.compare(0, 8, kPngSignature, 8) == 0)
            return {};
        return "it is not a PNG picture, and a file of another kind is never replaced";
    case OutputKind::waveformData:
        if (isWaveformDat(head) || isWaveformJson(head))
            return {};
        return "it is not waveform data, and a file of another kind is never replaced";
    case OutputKind::sampleDump:
        return {};
    }
    return {};
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void OutputGuard::addInput(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return;
    const std::lock_guard<std::mutex> lock(mutex_);
    inputs_.insert({st.st_dev, st.st_ino});
}

bool OutputGuard::isInput(dev_t device, ino_t inode) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return inputs_.count({device, inode}) > 0;
}

ravlo::io::ReplacePolicy OutputGuard::policy(OutputKind kind) const {
    return [this, kind](const std::string&, const struct stat& st, int fd) -> std::string {
        // Identity comes first: an input is refused even when its bytes would pass as the output's
        // kind, such as a --base PNG.
        if (isInput(st.st_dev, st.st_ino))
            return "it is an input of this run";
        return NotOfKind(kind, readHead(fd));
    };
}

std::string OutputGuard::whyNotWrite(const std::string& target, OutputKind kind) const {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // With O_NONBLOCK the open does not hang should a FIFO have taken the name since the stat.
    ravlo::io::FileHandle fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return std::string("it cannot be examined: ") + std::strerror(errno);
    return policy(kind)(target, st, fd.get());
}

} // namespace ravlo::cli
