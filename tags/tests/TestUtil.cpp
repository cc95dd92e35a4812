/*
 * Builds input and expected bytes for the tag tests, moves them between memory, files and frames,
 * and runs commands or code in a child process. The builders return new vectors that are joined
 * with +, so a whole tag is a header before frames, which are headers before payloads. addFrame
 * fills its new frame through setHeld, and held reads a copy back. writeFile, readFile and
 * addFrame throw on failure, while run and runAsNobody return -1. Ask unprivilegedSkipReason
 * before runAsNobody, because changing user needs root.
 */
#include "tags/tests/TestUtil.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace ravlo::test {

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes repeat(std::uint8_t value, std::size_t count) {
    return Bytes(count, value);
}

// The range is not checked: from + count must not exceed b.size().
Bytes slice(const Bytes& b, std::size_t from, std::size_t count) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(from + count));
}

Bytes noise(std::size_t count, std::uint32_t seed) {
    Bytes out(count);
    // Unsigned arithmetic wraps, and the + 1 starts seed 0 at 1: a state of zero would stay zero
    // through the shifts below.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x % 7 == 0 ? 0xFF : x >> 11);
    }
    return out;
}

Bytes be32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// Seven bits go in each byte, so 2278 becomes 00 00 11 66. Bits above the lowest 28 are lost.
Bytes syncsafe(std::uint32_t v) {
    return {std::uint8_t((v >> 21) & 0x7F), std::uint8_t((v >> 14) & 0x7F),
            std::uint8_t((v >> 7) & 0x7F), std::uint8_t(v & 0x7F)};
}

Bytes tagHeader(std::uint8_t version, std::uint8_t flags, std::size_t bodySize,
                std::uint8_t revision) {
    // The revision is the last parameter because it has a default, but it is written before the
    // flags.
    return text("ID3") + Bytes{version, revision, flags} +
           syncsafe(static_cast<std::uint32_t>(bodySize));
}

Bytes tag(std::uint8_t version, std::uint8_t flags, const Bytes& body) {
    return tagHeader(version, flags, body.size()) + body;
}

Bytes frameV3(const std::string& id, const Bytes& payload, std::uint8_t status,
              std::uint8_t format) {
    return text(id) + be32(static_cast<std::uint32_t>(payload.size())) + Bytes{status, format} +
           payload;
}

Bytes frameV4(const std::string& id, const Bytes& payload, std::uint8_t status,
              std::uint8_t format) {
    // The size is syncsafe here and plain big-endian in frameV3: 5000 is 00 00 27 08 here and 00
    // 00 13 88 there. Below 128 the two look the same.
    return text(id) + syncsafe(static_cast<std::uint32_t>(payload.size())) + Bytes{status, format} +
           payload;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ravlo-tags-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    dir_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken rights off the folder, and without them its entries could not be
    // removed. The error_code forms report failure without throwing, which suits a destructor.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
}

void writeFile(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + name);
    }
}

Bytes readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + name);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes held(const Tid3v2tag& tag, std::uint32_t index) {
    TMemoryStream& s = *tag.FrameIndex.Entry(index).Stream;
    return Bytes(s.GetMemory(), s.GetMemory() + s.GetSize());
}

void setHeld(Tid3v2tag& tag, std::uint32_t index, const Bytes& bytes) {
    // Only the stream's bytes are replaced here; a test that needs flags or a data length sets
    // them itself.
    tag.FrameIndex.Entry(index).Stream->Assign(Bytes(bytes));
}

std::uint32_t addFrame(Tid3v2tag& tag, const std::string& id, const Bytes& bytes) {
    const std::uint32_t index = tag.FrameIndex.AddFrame(id);
    if (index == 0) {
        throw std::runtime_error("bad frame id " + id);
    }
    setHeld(tag, index, bytes);
    return index;
}

int run(const std::string& command, std::string* output) {
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::string out;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        out.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    if (output != nullptr) {
        *output = out;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string unprivilegedSkipReason() {
    if (::geteuid() != 0) {
        return "permission case skipped: it needs root to make files of another user and to run "
               "as the unprivileged user 'nobody'";
    }
    if (::getpwnam("nobody") == nullptr) {
        return "permission case skipped: there is no user 'nobody' (scripts/test creates one)";
    }
    return {};
}

uid_t nobodyUid() {
    const passwd* user = ::getpwnam("nobody");
    return user != nullptr ? user->pw_uid : 65534;
}

gid_t nobodyGid() {
    const passwd* user = ::getpwnam("nobody");
    return user != nullptr ? user->pw_gid : 65534;
}

// The body runs in a forked copy, so changes to memory and failed assertions stay in the child;
// only its return value comes back, cut to 8 bits. 255 is reserved for a failed change of user, so
// a body returning 255 or -1 is reported as -1.
int runAsNobody(const std::function<int()>& body) {
    const uid_t uid = nobodyUid();
    const gid_t gid = nobodyGid();
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        // The order matters: after setuid the process no longer has the right to change its
        // groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            ::_exit(255);
        }
        ::_exit(body() & 0xFF);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace ravlo::test
