// SPDX-License-Identifier: MIT

#include "testsupport/ScratchDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace ravlo::test {

// Creates a uniquely named folder and removes it with its contents when the object goes, while the
// free functions read, write and describe files by path. Both write overloads end in writeFile,
// and stateOf takes its content from readFile. Failures to create, read or write throw, but
// cleanup ignores its errors because a destructor must not throw.
ScratchDir::ScratchDir(ScratchPlace place, const std::string& prefix) {
    const fs::path base = place == ScratchPlace::buildTree
                              ? fs::path(RAVLO_TESTSUPPORT_BINARY_DIR) / "test-tmp"
                              : fs::temp_directory_path();
    // mkdtemp creates only the last path component, so the base must exist first.
    fs::create_directories(base);
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    // Replaces the six X characters in place, so pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a scratch folder under " + base.string());
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // A test may have taken away the owner's rights to the folder, without which its entries could
    // not be deleted.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string ScratchDir::write(const std::string& name,
                              const std::vector<std::uint8_t>& bytes) const {
    const std::string full = file(name);
    writeFile(full, bytes);
    return full;
}

std::string ScratchDir::write(const std::string& name, std::size_t size, std::uint8_t fill) const {
    return write(name, std::vector<std::uint8_t>(size, fill));
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// Gives a default FileState when stat fails, as for a missing file, but throws when the file
// exists and cannot be read. Symbolic links are followed. The mask keeps the permission, set-id
// and sticky bits and drops the file type.
FileState stateOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    return {readFile(path), st.st_ino, st.st_uid, st.st_gid, mode_t(st.st_mode & 07777),
            st.st_nlink};
}

} // namespace ravlo::test
