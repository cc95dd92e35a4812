// SPDX-License-Identifier: MIT

#pragma once

// For fuzzers whose reader takes a file name: the input is written to a
// scratch file of this process, removed again when the process ends, so
// long runs leave nothing behind in the temporary folder.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace ravlo::test {

// The scratch file's name, "<folder>/ravlo-fuzz-<pid>": in TMPDIR when set,
// else in the memory file system, since rewriting a file on a disk file
// system (ext4 flushes a file truncated and written again when it closes)
// slowed the fuzzers to a hundred inputs a second. Never destroyed: the exit
// handler that removes the file runs after static destructors registered
// later.
inline const std::string& fuzzScratchFile() {
    static const std::string* name = [] {
        const char* tmpdir = std::getenv("TMPDIR");
        std::string dir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
        if (tmpdir == nullptr && ::access("/dev/shm", W_OK) == 0) {
            dir = "/dev/shm";
        }
        auto* path = new std::string(dir + "/ravlo-fuzz-" + std::to_string(::getpid()));
        std::atexit([] { std::remove(fuzzScratchFile().c_str()); });
        return path;
    }();
    return *name;
}

// Replaces the scratch file's content with the bytes; aborts when it
// cannot, since every later input would then test nothing.
inline void writeFuzzScratchFile(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(fuzzScratchFile().c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::abort();
    }
    if (std::fclose(file) != 0) {
        std::abort();
    }
}

} // namespace ravlo::test
