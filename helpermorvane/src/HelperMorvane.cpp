// SPDX-License-Identifier: MIT

#include "helpermorvane/HelperMorvane.h"

#include "platform/io/FileHandle.h"
#include "platform/io/Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

[[noreturn]] void raiseNotAnInteger(const std::string& text) {
    // The wording of the platform's integer conversion, which sees the text
    // with the "$" that marks it as hexadecimal.
    throw EConvertError("'$" + text + "' is not a valid integer value");
}

} // namespace

TColor32 HexToColor32(const std::string& S) {
    if (S.empty()) {
        raiseNotAnInteger(S);
    }
    std::uint64_t value = 0;
    for (char c : S) {
        const int digit = hexDigitValue(c);
        if (digit < 0) {
            raiseNotAnInteger(S);
        }
        value = (value << 4) | static_cast<std::uint64_t>(digit);
        // Checked per digit so that any number of leading zeros is fine and
        // a long text cannot overflow the accumulator.
        if (value > 0xFFFFFFFFu) {
            raiseNotAnInteger(S);
        }
    }
    return static_cast<TColor32>(value);
}

std::int64_t GetFileSize64(const std::string& FileName) {
    return ravlo::io::FileSizeOf(FileName);
}

bool CreateEmptyFile(const std::string& FileName) {
    if (FileName.empty() || FileName.find('\0') != std::string::npos) {
        throw EFCreateError("Cannot create file \"" + FileName + "\". Invalid file name");
    }
    // O_EXCL makes "exists already" and "created by us" one atomic decision:
    // of two callers racing for the same name exactly one gets true, and an
    // existing file is never truncated.
    if (ravlo::io::FileHandle(
            ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666))
            .valid()) {
        return true;
    }
    const int error = errno;
    if (error == EEXIST) {
        struct stat info {};
        if (::stat(FileName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
            return false;
        }
    }
    throw EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(error));
}
