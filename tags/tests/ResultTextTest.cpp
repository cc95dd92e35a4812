// SPDX-License-Identifier: MIT
//
// Result codes in words: every code the loader and saver return has its
// own text for the call that returned it, and warnings are spelled out.

#include "tags/id3v2.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Asks TagResultText for the wording of 16-bit results, each passed with the operation that
// returned it, and two sibling functions for the wording of frame data and transform results. The
// two tables feed the first test, which checks that codes of one operation do not share a text.
// The other tests pin single values by a fragment or by the whole sentence. The operation belongs
// to the question because one value can mean different things after a load and after a save.
constexpr std::uint16_t kLoadCodes[] = {idrOK,         idrFileNotFound,    idrReadError,
                                        idrInOutError, idrOffsetBeyondEnd, idrNoTag,
                                        idrBadVersion, idrBadRevision,     idrTagBeyondEnd,
                                        idrBadFrameID, idrTagCorrupt,      idrFileTooLarge};
// Codes such as idrOK stand in both tables and may read the same in both, since texts are compared
// only within one operation.
constexpr std::uint16_t kSaveCodes[] = {idrOK,
                                        idrFileNotFound,
                                        idrFileAttributes,
                                        idrReadError,
                                        idrWriteError,
                                        idrInOutError,
                                        idrFileChanged,
                                        idrFileInUse,
                                        idrOffsetBeyondEnd,
                                        idrBadVersion,
                                        idrBadRevision,
                                        idrTagTooLarge,
                                        idrFileTooLarge,
                                        idrEncryptionConflict,
                                        idrGroupingConflict,
                                        idrDataLengthConflict,
                                        idrFrameIndexInconsistent,
                                        idrNoFrames,
                                        idrLoadFailed};

} // namespace

TEST(ResultText, EachCodeHasItsOwnWords) {
    // Both elements must have the same pair type, or the braced list could not be deduced. Using
    // sets keeps a repeated value from being counted twice against its single text.
    for (const auto& [operation, codes] :
         {std::pair{TTagOperation::Load,
                    std::set<std::uint16_t>(std::begin(kLoadCodes), std::end(kLoadCodes))},
          std::pair{TTagOperation::Save,
                    std::set<std::uint16_t>(std::begin(kSaveCodes), std::end(kSaveCodes))}}) {
        std::set<std::string> texts;
        for (const std::uint16_t code : codes) {
            const std::string text = TagResultText(code, operation);
            EXPECT_EQ(text.find("unknown"), std::string::npos) << std::hex << code;
            texts.insert(text);
        }
        // A text given for two codes enters the set once, so the text count falls below the code
        // count.
        EXPECT_EQ(texts.size(), codes.size()) << "two codes share their words";
    }
}

TEST(ResultText, SameValueDifferentCall) {
    // Breaks the build if the two constants part. While they are equal, the code alone cannot
    // select the text.
    static_assert(idrTagCorrupt == idrLoadFailed);
    EXPECT_NE(TagResultText(0xFE00, TTagOperation::Load),
              TagResultText(0xFE00, TTagOperation::Save));
    EXPECT_NE(TagResultText(0xFE00, TTagOperation::Load).find("corrupt"), std::string::npos);
    EXPECT_NE(TagResultText(0x1100, TTagOperation::Load).find("ID3v2.2"), std::string::npos);
    EXPECT_NE(TagResultText(0x2000, TTagOperation::Load).find("larger than the file"),
              std::string::npos);
}

TEST(ResultText, WarningsAndUnknownCodes) {
    // The low byte carries warnings and leaves the outcome in the high byte alone: 0xFE84 is the
    // failure 0xFE00 plus the bits 0x84, which give two warnings. An undefined low bit, as in
    // 0x0001, still reads as done, while an undefined high byte makes the whole result unknown.
    const struct {
        std::uint16_t code;
        TTagOperation operation;
        const char* expected;
    } cases[] = {
        {0x0010, TTagOperation::Load, "done; warning: the revision is not 0"},
        {0xFE84, TTagOperation::Load,
         "the tag is corrupt (a frame or the extended header does not fit in it); warning: the "
         "tag header has undefined flags; warning: the padding differs from the size the "
         "extended header declares"},
        {0x0008, TTagOperation::Save,
         "done; warning: a frame's declared encryption, grouping or data length flag was "
         "dropped"},
        {0x7700, TTagOperation::Load, "unknown result 0x7700"},
        {0x0001, TTagOperation::Save, "done; warning: unknown warning 0x01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TagResultText(c.code, c.operation), c.expected) << std::hex << c.code;
    }
    EXPECT_STREQ(FrameDataResultText(fdBadFrame), "the frame holds no data stream");
    // This fallback does not repeat the number, unlike the one for tag results.
    EXPECT_STREQ(FrameDataResultText(99), "unknown frame data result");
    EXPECT_STREQ(TransformResultText(tfNothingToDo), "the data is already in that form");
}
