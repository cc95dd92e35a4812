#pragma once

// A scratch folder per test, removed with everything in it at the end.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ravlo::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Full path of Name inside the folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Writes Bytes to Name (replacing it) and returns the full path.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::string write(const std::string& name, std::size_t size, std::uint8_t fill = 0x5A) const;

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> readFile(const std::string& path);

} // namespace ravlo::test
