#pragma once

// Helpers shared by the tag tests: a scratch folder, whole-file I/O, and
// builders for hand-made tags.

#include "tags/id3v2.h"

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ravlo::test {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b);
Bytes text(const std::string& s);
Bytes repeat(std::uint8_t value, std::size_t count);
// Bytes [from, from + count) of b.
Bytes slice(const Bytes& b, std::size_t from, std::size_t count);
// Deterministic bytes that are hard to compress and contain 0xFF runs.
Bytes noise(std::size_t count, std::uint32_t seed = 1);

Bytes be32(std::uint32_t v);
Bytes syncsafe(std::uint32_t v);

// A tag header: "ID3", version, revision, flags, syncsafe body size.
Bytes tagHeader(std::uint8_t version, std::uint8_t flags, std::size_t bodySize,
                std::uint8_t revision = 0);
// A whole tag around a body.
Bytes tag(std::uint8_t version, std::uint8_t flags, const Bytes& body);
// Frame with header, additions included in `payload` by the caller.
Bytes frameV3(const std::string& id, const Bytes& payload, std::uint8_t status = 0,
              std::uint8_t format = 0);
Bytes frameV4(const std::string& id, const Bytes& payload, std::uint8_t status = 0,
              std::uint8_t format = 0);

// A folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

void writeFile(const std::string& name, const Bytes& bytes);
Bytes readFile(const std::string& name);

// The frame's held data.
Bytes held(const Tid3v2tag& tag, std::uint32_t index);
void setHeld(Tid3v2tag& tag, std::uint32_t index, const Bytes& bytes);
// Adds a frame holding `bytes` and returns its index.
std::uint32_t addFrame(Tid3v2tag& tag, const std::string& id, const Bytes& bytes);

// Runs a program through the shell; returns its exit status and fills
// `output` with what it printed.
int run(const std::string& command, std::string* output = nullptr);

// The permission cases run part of a test as the unprivileged user "nobody",
// in a child process. Empty when they can run here, else the reason they
// cannot (for GTEST_SKIP): they need root, to make files of other users and
// to become "nobody", and the user must exist (scripts/test creates it).
std::string unprivilegedSkipReason();
uid_t nobodyUid();
gid_t nobodyGid();
// Runs `body` as "nobody" in a child process and returns what it returned
// (0 to 255), or -1 when the child could not become "nobody" or died. The
// body must not use gtest assertions: its result is all the parent sees.
int runAsNobody(const std::function<int()>& body);

} // namespace ravlo::test
