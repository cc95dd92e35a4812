// SPDX-License-Identifier: MIT

#pragma once

// A scratch folder per test, removed with everything in it at the end, and
// whole-file reads and writes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ravlo::test {

// Where a scratch folder lives. Under the build tree extended attributes
// (which carry the hidden flag) work, unlike on some tmpfs; the system's
// temporary folder is the one every user can reach.
enum class ScratchPlace { buildTree, systemTemp };

class ScratchDir {
public:
    // Prefix names the folder so a leftover one tells whose it was.
    explicit ScratchDir(ScratchPlace place = ScratchPlace::buildTree,
                        const std::string& prefix = "ravlo");
    // Gives the owner full access back first, so a test that took it away
    // still leaves nothing behind.
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Full path of Name inside the folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Writes Bytes to Name (replacing it) and returns the full path.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::string write(const std::string& name, std::size_t size, std::uint8_t fill = 0x5A) const;

private:
    std::filesystem::path path_;
};

// Raise std::runtime_error when the file cannot be read or written.
std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// What a save may change about a file: its bytes, and whether it is still
// the same file with the same owner, group, mode and links.
struct FileState {
    std::vector<std::uint8_t> bytes;
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    nlink_t links = 0;
};

// The state of Path; all empty when the file does not exist.
FileState stateOf(const std::string& path);

} // namespace ravlo::test
