/*
 * Splits the catalogue's text into lines and joins them again, reads decimal numbers, and compares
 * file names without regard to case. Splitting accepts three kinds of line break but joining
 * writes CR LF, so text that passes through both comes out normalised. Name matching cuts a line
 * down to its name part, then compares ASCII in place or sends other names through a UTF-8 decode,
 * upper-case and encode round. Both sides of a comparison must have been folded by the same rules.
 * The one shared state is the case locale, made on first use.
 */
#include "Catalog.h"

#include <cstring>
#include <langinfo.h>
#include <limits>
#include <locale.h>
#include <wctype.h>

namespace ravlo::detail {

// Works in two passes: the first only counts, so an oversized text is refused before any line is
// allocated, and the second cuts the lines.
std::vector<std::string> splitCatalogLines(std::string_view text, std::size_t maxLines) {
    std::vector<std::string> lines;
    // One line per LF or lone CR, plus an unterminated last one.
    std::size_t breaks = 0;
    // A CR directly before an LF is not counted, leaving the LF to stand for the pair: "a\r\nb"
    // has one break and, with its unterminated "b", two lines.
    for (std::size_t i = 0; i < text.size(); ++i)
        breaks +=
            text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    const bool unterminated = !text.empty() && text.back() != '\n' && text.back() != '\r';
    if (breaks + (unterminated ? 1 : 0) > maxLines)
        return lines;
    lines.reserve(breaks + 1);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        // Two breaks in a row give an empty line here. It must be kept, since entries are found by
        // counting lines.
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
    // The 2 is the CR LF added to each line, so the text is built in a single allocation.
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

std::optional<std::int64_t> parseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches both empty input and a lone sign.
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
        // Tests before multiplying, as signed overflow is undefined. With value at
        // -922337203685477580, digit 8 passes and gives exactly kMin, while digit 9 makes the
        // bound -922337203685477579 and is refused.
        if (value < (kMin + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The positive counterpart of kMin does not fit: 9223372036854775808 without a minus sign
        // is refused.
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

namespace {

// The locale whose case rules apply: the one the environment selects, or
// C.UTF-8 when that one has no notion of non-ASCII letters (the "C" locale
// of a bare environment). File names on this platform are UTF-8 either way.
locale_t caseLocale() {
    // A static local is initialised once, even with several threads, and the locale is kept for
    // the life of the process. Later changes to the environment have no effect.
    static const locale_t locale = [] {
        locale_t fromEnvironment = ::newlocale(LC_CTYPE_MASK, "", nullptr);
        if (fromEnvironment != nullptr) {
            const char* codeset = ::nl_langinfo_l(CODESET, fromEnvironment);
            if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0)
                return fromEnvironment;
            ::freelocale(fromEnvironment);
        }
        // This can fail too and yield null, so callers must check before using the locale.
        return ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    }();
    return locale;
}

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when invalid.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& codePoint) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII. Each lead byte
    // contributes its low bits: C3 A9 starts with 3, then (3 << 6) | 0x29 gives 0xE9.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else
        return 0;
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the Unicode range. E0 80 80 decodes to 0,
    // below the minimum of 0x800, and F4 90 80 80 to 0x110000.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

// Expects a valid code point; the shortest form is chosen by its size.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string upperCaseName(std::string_view text) {
    std::string upper;
    upper.reserve(text.size());
    const locale_t locale = caseLocale();
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            // ASCII is mapped by hand, so it does not depend on the locale.
            upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = decodeUtf8(text, i, codePoint);
        if (length == 0) {
            upper += c; // not UTF-8: compared as the byte it is
            ++i;
            continue;
        }
        // Maps one code point to one code point. Without a locale, non-ASCII letters stay as they
        // are and match only in the same case.
        if (locale != nullptr)
            codePoint = static_cast<char32_t>(::towupper_l(static_cast<wint_t>(codePoint), locale));
        appendUtf8(upper, codePoint);
        // Advances by the length read; the upper-case form may take a different number of bytes.
        i += length;
    }
    return upper;
}

bool catalogLineMatches(std::string_view line, const std::string& upperName) {
    const std::string_view name = fileNamePart(line);
    // Most names are ASCII: compare them in place, without building the
    // upper-cased copy (lookups scan every entry of the folder).
    bool ascii = true;
    for (char c : name)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii)
        return upperCaseName(name) == upperName;
    // Upper-casing ASCII never changes its length, so names of different sizes cannot match.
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
