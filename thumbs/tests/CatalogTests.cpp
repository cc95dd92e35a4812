// SPDX-License-Identifier: MIT
//
// The catalogue's text rules: line splitting, numbers and name matching.

#include "Catalog.h"

#include <gtest/gtest.h>

namespace {

using namespace ravlo::detail;
using Lines = std::vector<std::string>;

// A break ends a line rather than separating two, so "a\r\n" is one line with no empty one behind
// it, and "\n\n" is two empty lines. Empty text has no line at all. Empty lines in the middle must
// survive, since an entry's lines are found by position.
TEST(CatalogLines, SplitAtCrLfOrEitherAlone) {
    struct Case {
        std::string text;
        Lines lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a\r\n", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}}, // mixed, last line unterminated
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"\n\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}}, // LF CR is two breaks
        {"x y\tz\r\n", {"x y\tz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitCatalogLines(c.text), c.lines);
    }
}

// Too many lines give an empty result, not the first maxLines of them. An unterminated last line
// counts too: "a\r\nb" just fits a limit of 2, while "a\r\nb\r\nc" is three lines and yields
// nothing.
TEST(CatalogLines, MoreLinesThanTheLimitAreRefusedWhole) {
    struct Case {
        std::string text;
        std::size_t maxLines;
        Lines lines;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", 2, {"a", "b"}},
        {"a\r\nb", 2, {"a", "b"}},
        {"a\r\nb\r\nc", 2, {}},
        {"a\n\rb", 2, {}},
        {"\n\n\n", 2, {}},
        // Counted before anything is allocated.
        {std::string(kMaxCatalogLines + 1, '\n'), kMaxCatalogLines, {}},
    };
    for (const auto& c : cases) {
        // The last text is kMaxCatalogLines + 1 bytes long, so only its start goes into a failure
        // message.
        SCOPED_TRACE(c.text.substr(0, 16));
        EXPECT_EQ(splitCatalogLines(c.text, c.maxLines), c.lines);
    }
}

TEST(CatalogLines, JoinEndsEveryLineWithCrLfAndRoundTrips) {
    EXPECT_EQ(joinCatalogLines({}), "");
    EXPECT_EQ(joinCatalogLines({"a", "", "-1"}), "a\r\n\r\n-1\r\n");
    const Lines lines = {"/music/ä b.mp3", "123", "-1", "-9223372036854775808"};
    EXPECT_EQ(splitCatalogLines(joinCatalogLines(lines)), lines);
}

// One optional sign and then digits to the end of the text. Blanks, exponents and hex prefixes
// make the whole text no number, and a value one past either end of the range is refused rather
// than wrapped or clamped.
TEST(CatalogNumbers, StrictDecimalWithin64Bits) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"-1", -1},
        {"+17", 17},
        {"007", 7},
        {"2147483648", 2147483648LL},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e3", std::nullopt},
        {"$FF", std::nullopt},
        {"0x10", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDecimal(c.text), c.value);
    }
}

TEST(CatalogNames, NamePartAndLocaleUpperCase) {
    EXPECT_EQ(fileNamePart("/a/b/c.mp3"), "c.mp3");
    EXPECT_EQ(fileNamePart("c.mp3"), "c.mp3");
    EXPECT_EQ(fileNamePart("/a/b/"), "");
    // Backslashes and colons are ordinary characters of a name here.
    EXPECT_EQ(fileNamePart("/x/a\\b:c.mp3"), "a\\b:c.mp3");

    EXPECT_EQ(upperCaseName("abc-XYZ 09.mp3"), "ABC-XYZ 09.MP3");
    EXPECT_EQ(upperCaseName("äudio"), "ÄUDIO");
    EXPECT_EQ(upperCaseName("ÄUDIO"), "ÄUDIO");
    // Both the medial σ and the final ς become Σ, so names differing only in that form compare
    // equal.
    EXPECT_EQ(upperCaseName("σίσυφος"), "ΣΊΣΥΦΟΣ");
    // Bytes that are not UTF-8 stay as they are.
    EXPECT_EQ(upperCaseName("a\xE4z\xC3"), "A\xE4Z\xC3");

    // The caller passes the wanted name already in upper case; the line's folder is ignored. A
    // line ending in a slash has an empty name part, so it does not match "X".
    EXPECT_TRUE(catalogLineMatches("/m/Äudio.MP3", upperCaseName("äudio.mp3")));
    EXPECT_FALSE(catalogLineMatches("/m/audio.mp3", upperCaseName("äudio.mp3")));
    EXPECT_FALSE(catalogLineMatches("/m/x/", upperCaseName("x")));
}

} // namespace
