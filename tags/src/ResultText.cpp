// SPDX-License-Identifier: MIT

#include "tags/id3v2.h"

#include <cstdio>

// The words for each result code, once. Load and save share most outcome
// codes but not all meanings: 0xFE00 is a corrupt tag to the loader and a
// tag whose load had failed to the saver, and both values are the API.

namespace {

// Turns the numeric results of tag loads, tag saves, frame data access and frame transforms into
// English text. TagResultText splits its code into an outcome in the high byte and warning bits in
// the low byte, and looks each up with find in tables of CodeText chosen by the operation. The
// other two functions map plain codes with a switch. Codes without an entry still give a text, so
// callers get words for whatever value they pass.
struct CodeText {
    std::uint16_t code;
    const char* text;
};

// Outcomes both operations report with the same meaning.
constexpr CodeText kCommonOutcomes[] = {
    {idrOK, "done"},
    {idrFileNotFound, "the file does not exist or cannot be opened"},
    {idrReadError, "a read from the file failed"},
    {idrInOutError, "an input/output error of the system"},
    {idrFileTooLarge, "the file or the tag's offset lies at or past 4 GiB, beyond the format's "
                      "32-bit positions"},
};

// Searched before kCommonOutcomes, so an entry here would win over a common one with the same
// code. A code belongs here when its words hold for loading only.
constexpr CodeText kLoadOutcomes[] = {
    {idrOffsetBeyondEnd, "the offset is not below the file's size"},
    {idrNoTag, "no ID3v2 tag header at the offset"},
    {idrBadVersion, "the tag's major version is neither 3 nor 4 (ID3v2.2 and others are not "
                    "supported)"},
    {idrBadRevision, "the tag's revision is not 0 and other revisions are not accepted"},
    {idrTagBeyondEnd, "the tag is larger than the file: it reaches past the file's end"},
    {idrBadFrameID, "a frame identifier is not valid"},
    {idrTagCorrupt, "the tag is corrupt (a frame or the extended header does not fit in it)"},
    {idrFileInUse, "another process is saving the file's tag in place; load it again when that "
                   "save has ended"},
    {idrSaveInterrupted, "an earlier save of the file was interrupted and its journal cannot be "
                         "applied (the file changed since)"},
};

// Some codes also stand in kLoadOutcomes with other words: idrFileInUse asks a loader to try again
// after the other save, but tells a saver that nothing was written. Change such a code's text in
// both tables with its own operation in mind.
constexpr CodeText kSaveOutcomes[] = {
    {idrFileAttributes, "the file is read-only, hidden or a system file"},
    {idrWriteError, "a write to the file failed"},
    {idrFileChanged, "the file changed since the tag was loaded; nothing was written, load it "
                     "again"},
    {idrFileInUse, "another process has the file open; nothing was written"},
    {idrOffsetBeyondEnd, "the file is shorter than the offset to write at"},
    {idrBadVersion, "the version to write is neither 3 nor 4"},
    {idrBadRevision, "the revision to write is not 0"},
    {idrTagTooLarge, "the tag would be too large (2^28 bytes or more)"},
    {idrEncryptionConflict, "a frame's declared encryption does not match its data"},
    {idrGroupingConflict, "a frame's declared grouping does not match its data"},
    {idrDataLengthConflict, "a frame declares a data length indicator without a length, and its "
                            "data is encrypted"},
    {idrFrameIndexInconsistent, "the frame list is inconsistent (FrameCount is not the number "
                                "of frames, or a frame has no data stream); nothing was written"},
    {idrNoFrames, "the tag has no frames (left) to write"},
    {idrLoadFailed, "the tag's load reported an error, so it is not written back"},
    {idrNoLeadingTag, "the file's format (MP4, Ogg, WAVE, AIFF, Matroska, ...) takes no ID3v2 tag "
                      "in front; nothing was written"},
    {idrTagFurtherIn, "the file has an ID3v2 tag behind other bytes, which a new tag in front "
                      "would hide; nothing was written"},
    {idrNoSafeMove, "the audio would move within the file and there is no room beside it for the "
                    "copy that keeps that safe; nothing was written"},
    {idrSaveInterrupted, "the save failed part way and what it overwrote could not be put back; "
                         "the journal beside the file holds it"},
};

// Each code here has to be a single bit of the low byte, because TagResultText looks warnings up
// one bit at a time; an entry combining two bits would not be found.
constexpr CodeText kLoadWarnings[] = {
    {idwUndefinedFlags, "the tag header has undefined flags"},
    {idwUndefinedExtendedFlags, "the extended header has undefined flags"},
    {idwRevision, "the revision is not 0"},
    {idwPaddingMismatch, "the padding differs from the size the extended header declares"},
};

// Kept apart from kLoadWarnings so that a bit is worded by the operation that set it.
constexpr CodeText kSaveWarnings[] = {
    {idwFlagDropped, "a frame's declared encryption, grouping or data length flag was dropped"},
};

// Scans in table order and returns the first match, or nullptr when the code is missing, which
// lets the caller try another table or build a fallback. N comes from the array itself, so entries
// can be added without updating a count.
template <std::size_t N> const char* find(const CodeText (&table)[N], std::uint16_t code) {
    for (const CodeText& entry : table) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return nullptr;
}

// Pads with leading zeros to the given number of digits, in upper case: hex(4, 2) gives "04". The
// buffer has room for seven digits and the terminator; snprintf cuts off anything longer.
std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

} // namespace

// An error can carry warnings too, as the saver combines its refusals with the warnings gathered
// so far. For example, 0xFE05 from a load splits into outcome 0xFE00, the corrupt tag, and warning
// bits 0x04 and 0x01, which are appended in that order after the outcome's words.
std::string TagResultText(std::uint16_t Result, TTagOperation Operation) {
    const bool load = Operation == TTagOperation::Load;
    const auto outcome = static_cast<std::uint16_t>(Result & 0xFF00);
    const char* text = load ? find(kLoadOutcomes, outcome) : find(kSaveOutcomes, outcome);
    // The common table comes second, for outcomes the operation has no words of its own for.
    if (text == nullptr) {
        text = find(kCommonOutcomes, outcome);
    }
    std::string words = text != nullptr ? text : "unknown result 0x" + hex(outcome, 4);
    const auto warnings = static_cast<std::uint8_t>(Result & 0xFF);
    // Runs from the highest bit to the lowest; shifting 0x01 right gives 0 and ends the loop.
    for (unsigned bit = 0x80; bit != 0; bit >>= 1) {
        if ((warnings & bit) == 0) {
            continue;
        }
        const char* warning = load ? find(kLoadWarnings, static_cast<std::uint16_t>(bit))
                                   : find(kSaveWarnings, static_cast<std::uint16_t>(bit));
        words += "; warning: ";
        // An unlisted bit is still reported by its value, so no set warning bit is lost from the
        // text.
        words += warning != nullptr ? warning : "unknown warning 0x" + hex(bit, 2);
    }
    return words;
}

// Returns string literals, which last for the whole program and must not be freed. Unlike
// TagResultText, the fallback leaves out the number.
const char* FrameDataResultText(std::uint8_t Result) {
    switch (Result) {
    case fdOK:
        return "done";
    case fdBadIndex:
        return "no frame has that index";
    case fdBadStream:
        return "the stream is neither a file nor a memory stream";
    case fdBadPosition:
        return "the position lies beyond the frame's data";
    case fdEncrypted:
        return "the frame declares encryption";
    case fdCompressed:
        return "the frame declares compression";
    case fdUnsynchronised:
        return "the frame declares unsynchronisation";
    case fdBadFrame:
        return "the frame holds no data stream";
    default:
        return "unknown frame data result";
    }
}

// tfSizeMismatch is worded as done because the transform did take place; only the recorded length
// disagrees. tfFailure covers two causes that the code alone cannot tell apart, so its text names
// both.
const char* TransformResultText(int Result) {
    switch (Result) {
    case tfOK:
        return "done";
    case tfSizeMismatch:
        return "done, but the plain size differs from the frame's recorded data length";
    case tfNothingToDo:
        return "the data is already in that form";
    case tfEncrypted:
        return "the data is encrypted";
    case tfUnsynchronised:
        return "the data is unsynchronised";
    case tfFailure:
        return "zlib failed on the data, or the frame holds no data stream";
    default:
        return "unknown transform result";
    }
}
