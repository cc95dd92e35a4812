// SPDX-License-Identifier: MIT

#include "ResultWriting.h"

#include <QString>
#include <algorithm>
#include <cstring>

namespace {

// Sizes arrive signed. Cast directly, -1 would become a huge capacity; here zero and negative
// sizes mean no room.
std::size_t capacity(std::int64_t size) {
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

// For "/home/u/a.txt" the last slash is at 7 and the dot at 9, giving offsets 8 and 10. A dot
// before the file part, as in "/a.d/file", is no extension. Offsets beyond 16 bits are held at
// 65535.
template <typename Char> TComdlgWrite offsetsOf(const std::basic_string<Char>& first) {
    TComdlgWrite write;
    write.Written = true;
    const auto slash = first.find_last_of(Char('/'));
    const std::size_t fileStart = slash == std::basic_string<Char>::npos ? 0 : slash + 1;
    const auto dot = first.find_last_of(Char('.'));
    const std::size_t limit = 0xFFFF;
    write.FileOffset = static_cast<std::uint16_t>(std::min(fileStart, limit));
    if (dot != std::basic_string<Char>::npos && dot >= fileStart) {
        write.FileExtension = static_cast<std::uint16_t>(std::min(dot + 1, limit));
    }
    return write;
}

template <typename Char>
TComdlgWrite writeNameList(Char* buffer, std::uint32_t capacity,
                           const std::vector<std::basic_string<Char>>& names) {
    if (buffer == nullptr || capacity == 0) {
        return {};
    }
    // Starts at 1 for the closing zero: "ab" and "c" need 1 + 3 + 2 = 6 characters.
    std::size_t needed = 1;
    for (const auto& name : names) {
        needed += name.size() + 1;
    }
    // Checked before copying, so the buffer holds either the complete list or an empty text, which
    // also replaces the caller's initial name.
    if (names.empty() || needed > capacity) {
        buffer[0] = Char(0);
        return {};
    }
    Char* out = buffer;
    for (const auto& name : names) {
        out = std::copy(name.begin(), name.end(), out);
        *out++ = Char(0);
    }
    *out = Char(0);
    return offsetsOf(names.front());
}

} // namespace

void writeOutcome(TOpenDialogResults& results, const TDialogOutcome& outcome) {
    results.Success = 1;
    results.FilterIndex = outcome.FilterIndex;
    const std::string first = outcome.Names.empty() ? std::string{} : outcome.Names.front();
    const std::size_t nameCapacity = capacity(results.FileNameSize);
    if (results.FileName != nullptr && nameCapacity > 0) {
        // A four-letter name needs five bytes. A longer one than fits leaves an empty text, not a
        // cut path that could name another file, and Success stays 1.
        const bool fits = first.size() + 1 <= nameCapacity;
        const std::size_t length = fits ? first.size() : 0;
        std::memcpy(results.FileName, first.data(), length);
        results.FileName[length] = '\0';
    }

    std::int32_t written = 0;
    const std::size_t listCapacity = capacity(results.FilesSize);
    if (results.Files != nullptr && listCapacity > 0) {
        std::size_t used = 0;
        // With a capacity of 8, "abc" passes (0 + 3 + 2) and leaves used at 4; "de" then fits
        // exactly (4 + 2 + 2).
        for (const std::string& name : outcome.Names) {
            // The name, its zero, and the closing empty name must all fit.
            if (name.empty() || used + name.size() + 2 > listCapacity) {
                // Stops at the first misfit even if a later name would fit, so the list is an
                // unbroken start of the user's choice. An empty name stops it too, as it would
                // read as the end.
                break;
            }
            std::memcpy(results.Files + used, name.data(), name.size());
            used += name.size();
            results.Files[used++] = '\0';
            ++written;
        }
        // Room is certain: each accepted name left a byte over, and with none accepted used is 0
        // in a buffer of at least one.
        results.Files[used] = '\0';
    }
    results.FileCount = written;
}

TComdlgWrite writeNamesA(char* buffer, std::uint32_t capacity,
                         const std::vector<std::string>& names) {
    return writeNameList(buffer, capacity, names);
}

TComdlgWrite writeNamesW(char16_t* buffer, std::uint32_t capacity,
                         const std::vector<std::string>& names) {
    // Converted before measuring, because capacity counts UTF-16 units: "é" is two bytes in UTF-8
    // but one unit here.
    std::vector<std::u16string> wide;
    wide.reserve(names.size());
    for (const std::string& name : names) {
        wide.push_back(QString::fromStdString(name).toStdU16String());
    }
    return writeNameList(buffer, capacity, wide);
}
