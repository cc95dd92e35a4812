// SPDX-License-Identifier: MIT

#include "Catalog.h"

#include "platform/io/CaseFolding.h"

#include <limits>

namespace ravlo::detail {

// Converts catalogue text to lines and back, parses its decimal fields and matches file names
// against its name lines. Splitting accepts CR LF, LF or a lone CR, while joining writes CR LF
// after each line, so mixed endings come out uniform. For a lookup, the wanted name is upper-cased
// once and then compared with line after line.
std::vector<std::string> splitCatalogLines(std::string_view text, std::size_t maxLines) {
    std::vector<std::string> lines;
    // One line per LF or lone CR, plus an unterminated last one.
    std::size_t breaks = 0;
    // Counting before building any string lets an oversized catalogue be refused cheaply. CR LF
    // counts once, at its LF: "a\r\nb" has one break and an unterminated end, so two lines.
    for (std::size_t i = 0; i < text.size(); ++i)
        breaks +=
            text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    const bool unterminated = !text.empty() && text.back() != '\n' && text.back() != '\r';
    // Exactly maxLines is still accepted. A refusal returns no lines, the same result as empty
    // text.
    if (breaks + (unterminated ? 1 : 0) > maxLines)
        return lines;
    lines.reserve(breaks + 1);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        // Empty lines are kept, since an entry's fields are found by position: "a\n\nb" gives
        // three lines.
        lines.emplace_back(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r') {
            ++end;
            if (end < text.size() && text[end] == '\n')
                ++end;
        } else if (end < text.size()) {
            ++end;
        }
        start = end;
    }
    return lines;
}

std::string joinCatalogLines(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const auto& line : lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Takes one optional sign and then digits only; a lone sign, a space or an out-of-range value
// gives nullopt.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Accumulate as a negative number: its range reaches one further, so the
    // smallest 64-bit value parses too.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Checks before multiplying, as signed overflow is undefined. Division truncates toward
        // zero: at value -922337203685477580 a digit 8 passes and reaches the minimum, while 9 is
        // refused.
        if (value < (kMin + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 is valid only with a
        // minus sign.
        if (value == kMin)
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::string_view fileNamePart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string upperCaseName(std::string_view text) {
    return ravlo::io::UpperCaseName(text);
}

// upperName must be a bare name already passed through upperCaseName; only the line has its
// folders stripped here.
bool catalogLineMatches(std::string_view line, const std::string& upperName) {
    const std::string_view name = fileNamePart(line);
    // Most names are ASCII: compare them in place, without building the
    // upper-cased copy (lookups scan every entry of the folder).
    bool ascii = true;
    for (char c : name)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii)
        return upperCaseName(name) == upperName;
    // Upper-casing ASCII keeps the length, so names of different lengths cannot match.
    if (name.size() != upperName.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c) != upperName[i])
            return false;
    }
    return true;
}

} // namespace ravlo::detail
