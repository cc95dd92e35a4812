// SPDX-License-Identifier: MIT

#pragma once

// Unit id3v2: one ID3v2 tag (versions 2.3.0 and 2.4.0) held in memory as an
// ordered list of opaque frames, the transforms of a frame's held data
// (zlib compression, unsynchronisation), loading a tag from a file through a
// bounded read window, and saving it back in place, moving the data behind
// the tag when the tag changes size.
//
// Failures are reported through result codes; only misuse raises: a frame
// index or flag byte out of range raises ERangeError ("Array range out of
// bounds.").

#include <ravlo/platform/io/Files.h>
#include <ravlo/platform/io/Streams.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Exceptions

class ERangeError : public std::out_of_range {
public:
    ERangeError() : std::out_of_range("Array range out of bounds.") {}
};

// zlib failures; the message is zlib's text for the return code.
class EZLibError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EZCompressionError : public EZLibError {
public:
    using EZLibError::EZLibError;
};
class EZDecompressionError : public EZLibError {
public:
    using EZLibError::EZLibError;
};

// ---------------------------------------------------------------------------
// Result codes of LoadFromFile and SaveToFile: 16 bits, high byte the outcome,
// low byte warning bits; idSucceeded below tells a success.

inline constexpr std::uint16_t idrOK = 0x0000;
inline constexpr std::uint16_t idrFileNotFound = 0x0100;   // missing or cannot be opened
inline constexpr std::uint16_t idrFileAttributes = 0x0200; // save: read-only, hidden or system
inline constexpr std::uint16_t idrReadError = 0x0300;      // a read from the file failed
inline constexpr std::uint16_t idrWriteError = 0x0400;     // save: a write to the file failed
inline constexpr std::uint16_t idrInOutError = 0x0500;     // another input/output error
// Save: the file is not the one the tag was loaded from any more (its
// size, modification or change time, or the file under the name, differs),
// or it changed while the save ran. Nothing was written; load it again.
inline constexpr std::uint16_t idrFileChanged = 0x0600;
// Save: another process has the file open (it may be writing it), or
// opened it while the save ran. Nothing was written. See ExclusiveSave.
inline constexpr std::uint16_t idrFileInUse = 0x0700;
inline constexpr std::uint16_t idrOffsetBeyondEnd = 0x0800; // offset not inside the file
inline constexpr std::uint16_t idrNoTag = 0x1000;           // load: no tag header at the offset
inline constexpr std::uint16_t idrBadVersion = 0x1100;      // major version neither 3 nor 4
inline constexpr std::uint16_t idrBadRevision = 0x1200;
inline constexpr std::uint16_t idrTagBeyondEnd = 0x2000; // load: tag reaches past end of file
inline constexpr std::uint16_t idrBadFrameID = 0x2100;   // load
// Save: a body, or a frame's plain (decompressed) data, of 2^28 bytes or
// more, which the format's sizes cannot describe.
inline constexpr std::uint16_t idrTagTooLarge = 0x2200;
// Files (or tag offsets) at or past 4 GiB lie outside the 32-bit positions
// of the format; they are refused rather than addressed wrongly.
inline constexpr std::uint16_t idrFileTooLarge = 0x2300;
// Save: the file is of a kind that takes no ID3v2 tag in front (MP4/M4A,
// Ogg, RIFF/WAVE, AIFF, Matroska/WebM, ASF, CAF); its readers would find no
// audio behind one. Nothing was written.
inline constexpr std::uint16_t idrNoLeadingTag = 0x2400;
// Save: the file has no tag at the offset, but one stands further in, behind
// other bytes, where other readers find it; a new tag in front would hide
// it from them. Nothing was written.
inline constexpr std::uint16_t idrTagFurtherIn = 0x2500;
// Save: the data behind the tag would have to move within the file (a
// second hard link, another owner, a folder that takes no new file), and no
// room can be had beside it for the copy that keeps that safe (a full disk,
// no inode free, a folder that takes no new file). Nothing was written.
inline constexpr std::uint16_t idrNoSafeMove = 0x2600;
// Load or save: an in-place save of the file was interrupted and could not
// be undone yet; the copy of its old bytes stays beside it (see
// LoadFromFile), and the file is not read or written until it is restored.
inline constexpr std::uint16_t idrSaveInterrupted = 0x2700;
inline constexpr std::uint16_t idrEncryptionConflict = 0xC000; // save
inline constexpr std::uint16_t idrGroupingConflict = 0xC100;   // save
inline constexpr std::uint16_t idrDataLengthConflict = 0xC200; // save, version 4
// Save: FrameIndex was set by hand inconsistently (FrameCount is not
// Frames.size(), or a frame has no Stream). Nothing was written.
inline constexpr std::uint16_t idrFrameIndexInconsistent = 0xFB00;
inline constexpr std::uint16_t idrNoFrames = 0xFD00; // save
// The two share their value, as they always have: which one a result means
// depends on the call that returned it (TagResultText below asks which).
inline constexpr std::uint16_t idrTagCorrupt = 0xFE00; // load
inline constexpr std::uint16_t idrLoadFailed = 0xFE00; // save: LoadResult is an error

// Returns true when Result (of LoadFromFile or SaveToFile) means success: the
// outcome byte is idrOK, and only warning bits may be set.
inline constexpr bool idSucceeded(std::uint16_t Result) {
    return Result < 0x100;
}

// SaveToFile's "keep" arguments: the tag's own version and revision, and for
// FileName "=" the tag's own offset.
inline constexpr std::uint8_t idKeepVersion = 255;
inline constexpr std::uint8_t idKeepRevision = 255;
inline constexpr std::int64_t idKeepOffset = -1;

// Warning bits (low byte).
inline constexpr std::uint16_t idwUndefinedFlags = 0x80;         // load: tag header flags
inline constexpr std::uint16_t idwUndefinedExtendedFlags = 0x40; // load
inline constexpr std::uint16_t idwRevision = 0x10;               // load: revision not 0, accepted
inline constexpr std::uint16_t idwFlagDropped = 0x08;            // save: a declared flag dropped
inline constexpr std::uint16_t idwPaddingMismatch = 0x04;        // load, version 3

// Results of GetFrameData and SetFrameData.
inline constexpr std::uint8_t fdOK = 0;
inline constexpr std::uint8_t fdBadIndex = 1;
inline constexpr std::uint8_t fdBadStream = 2;      // neither a file nor a memory stream
inline constexpr std::uint8_t fdBadPosition = 3;    // beyond the held data
inline constexpr std::uint8_t fdEncrypted = 4;      // frame declares encryption
inline constexpr std::uint8_t fdCompressed = 5;     // frame declares compression
inline constexpr std::uint8_t fdUnsynchronised = 6; // frame declares unsynchronisation
inline constexpr std::uint8_t fdBadFrame = 7;       // the frame's Stream is null

// Results of the four transforms of TFrameIndex.
inline constexpr int tfOK = 0;
inline constexpr int tfSizeMismatch = -2; // DecompressFrame: done, size differs from DataLength
inline constexpr int tfNothingToDo = -1;  // already in (or not in) that form
inline constexpr int tfEncrypted = 1;
inline constexpr int tfUnsynchronised = 2;
inline constexpr int tfFailure = 4; // zlib failed, or the frame's Stream is null

// Which call returned a LoadFromFile / SaveToFile result.
enum class TTagOperation : std::uint8_t { Load, Save };

// The words for a result of LoadFromFile or SaveToFile: the outcome, then
// each warning bit ("...; warning: ..."). Codes it does not know are named
// in hexadecimal. Any thread.
std::string TagResultText(std::uint16_t Result, TTagOperation Operation);
// The words for a result of GetFrameData / SetFrameData (fd...), and for one
// of the transforms (tf...); static strings.
const char* FrameDataResultText(std::uint8_t Result);
const char* TransformResultText(int Result);

// Frame flag bits, version 4 layout, in which the model always holds them.
inline constexpr std::uint8_t ffTagAlterPreservation = 0x40;  // byte 1
inline constexpr std::uint8_t ffFileAlterPreservation = 0x20; // byte 1
inline constexpr std::uint8_t ffReadOnly = 0x10;              // byte 1
inline constexpr std::uint8_t ffGroupingIdentity = 0x40;      // byte 2
inline constexpr std::uint8_t ffCompression = 0x08;           // byte 2
inline constexpr std::uint8_t ffEncryption = 0x04;            // byte 2
inline constexpr std::uint8_t ffUnsynchronisation = 0x02;     // byte 2
inline constexpr std::uint8_t ffDataLengthIndicator = 0x01;   // byte 2

// ---------------------------------------------------------------------------
// Frames

// The two flag bytes of a frame, indexed 1 (status) and 2 (format) like the
// format describes them. Indexes other than 1 and 2 raise ERangeError.
struct TFlagBytes {
    //@{
    // Flag byte 1 or 2; raises ERangeError for any other.
    std::uint8_t& operator[](unsigned FlagByte);
    std::uint8_t operator[](unsigned FlagByte) const;
    //@}
    std::uint8_t Bytes[2] = {0, 0};                     // bytes 1 and 2, at 0 and 1
    bool operator==(const TFlagBytes&) const = default; // both bytes equal
};

// Every frame made by the library has a Stream; a frame whose Stream a
// caller reset is refused where it is read (fdBadFrame, tfFailure,
// idrFrameIndexInconsistent, GetFrameSize -1), never dereferenced.
struct TFrameEntry {
    // Size of the held data just before the last ApplyUnsynchronisation.
    std::uint32_t SizeBeforeUnsync = 0;
    std::string FrameID; // 4 characters, 'A'-'Z' and '0'-'9'
    // The form in which Stream holds the data (byte 2 is kept by the
    // transforms).
    TFlagBytes DataFlags;
    // The flags the frame declares, written with it (version 4 layout).
    TFlagBytes FrameFlags;
    std::uint32_t DataLength = 0;          // plain length when recorded, else 0
    std::uint8_t EncryptionMethod = 0;     // the method byte of an encrypted frame
    std::uint8_t GroupID = 0;              // the group byte of a grouped frame
    std::unique_ptr<TMemoryStream> Stream; // the held data, owned
};

// The frames of a tag, addressed 1 to FrameCount.
class TFrameIndex {
public:
    // Kept equal to Frames.size() by AddFrame, DeleteFrame, Clear and the
    // loader. Both are public: a caller that changes one without the other
    // gets ERangeError from the accessors for an index past either, and
    // idrFrameIndexInconsistent from SaveToFile; nothing is read out of
    // range.
    std::uint32_t FrameCount = 0;
    std::vector<TFrameEntry> Frames; // frame i is Frames[i - 1]

    // Appends an empty frame; returns its index, or 0 for an identifier that
    // is not 4 characters of A-Z / 0-9 (lower case letters are upper-cased).
    std::uint32_t AddFrame(const std::string& FrameID);
    // Removes frame Index (later ones move down); false for an index out of
    // range.
    bool DeleteFrame(std::uint32_t Index);
    // Removes every frame.
    void Clear();

    // The operations below raise ERangeError for an Index outside
    // 1..FrameCount, the flag byte ones also for a FlagByte other than 1, 2.
    std::string GetFrameID(std::uint32_t Index) const;
    // Bytes of held data; -1 for a frame whose Stream is null.
    std::int64_t GetFrameSize(std::uint32_t Index) const;

    //@{
    // A declared flag of the frame (FrameFlags): Get... for the flags of
    // byte 1 and 2 by name.
    bool GetTagAlterPreservation(std::uint32_t Index) const;
    bool GetFileAlterPreservation(std::uint32_t Index) const;
    bool GetReadOnly(std::uint32_t Index) const;
    bool GetGroupingIdentity(std::uint32_t Index) const;
    bool GetCompression(std::uint32_t Index) const;
    bool GetEncryption(std::uint32_t Index) const;
    bool GetUnsynchronisation(std::uint32_t Index) const;
    bool GetDataLengthIndicator(std::uint32_t Index) const;
    //@}
    //@{
    // The form the held data is in (DataFlags byte 2).
    bool IsGrouped(std::uint32_t Index) const;
    bool IsCompressed(std::uint32_t Index) const;
    bool IsEncrypted(std::uint32_t Index) const;
    bool IsUnsynchronised(std::uint32_t Index) const;
    //@}

    //@{
    // The frame's fields of TFrameEntry, by index.
    std::uint8_t GetFrameFlags(std::uint32_t Index, std::uint8_t FlagByte) const;
    void SetFrameFlags(std::uint32_t Index, std::uint8_t FlagByte, std::uint8_t Value);
    std::uint8_t GetDataFlags(std::uint32_t Index, std::uint8_t FlagByte) const;
    void SetDataFlags(std::uint32_t Index, std::uint8_t FlagByte, std::uint8_t Value);
    std::uint32_t GetDataLength(std::uint32_t Index) const;
    void SetDataLength(std::uint32_t Index, std::uint32_t Value);
    std::uint8_t GetEncryptionMethod(std::uint32_t Index) const;
    void SetEncryptionMethod(std::uint32_t Index, std::uint8_t Value);
    std::uint8_t GetGroupID(std::uint32_t Index) const;
    void SetGroupID(std::uint32_t Index, std::uint8_t Value);
    std::uint32_t GetSizeBeforeUnsync(std::uint32_t Index) const;
    //@}

    //@{
    // Transforms of the held data; results tfOK, tfNothingToDo, ... above.
    // Level 0..3 maps to zlib levels 0, 1, 6, 9; values above 3 act as 3.
    // DataFlags byte 2 follows the data's form.
    int CompressFrame(std::uint32_t Index, std::uint8_t Level);
    int DecompressFrame(std::uint32_t Index);
    int ApplyUnsynchronisation(std::uint32_t Index);
    int RemoveUnsynchronisation(std::uint32_t Index);
    //@}

    //@{
    // Frame Index itself; raises ERangeError.
    TFrameEntry& Entry(std::uint32_t Index);
    const TFrameEntry& Entry(std::uint32_t Index) const;
    //@}
};

// ---------------------------------------------------------------------------
// Progress

// Name of the stage of the load or save in progress. Readable from another
// thread while the load or save runs; the texts are the fixed stage names.
class TProgressText {
public:
    //@{
    // The stage's name; any thread.
    std::string Get() const { return std::string(value_.load(std::memory_order_acquire)); }
    operator std::string() const { return Get(); }
    //@}
    // Returns true when the stage's name is Text.
    bool operator==(std::string_view Text) const {
        return std::string_view(value_.load(std::memory_order_acquire)) == Text;
    }
    // Returns true before any stage was named.
    bool empty() const { return *value_.load(std::memory_order_acquire) == '\0'; }

    // Only string literals: the pointer is kept.
    template <std::size_t N> void Set(const char (&Literal)[N]) {
        value_.store(Literal, std::memory_order_release);
    }

private:
    std::atomic<const char*> value_{""};
};

// Called on the loading or saving thread whenever Progress or ProgressText
// changes. An event is a function and a context, the context passed first.
using TTagProgressProc = void (*)(void* Context, std::uint8_t Progress, const char* Text);
// The tag's progress event: Proc called with Context.
struct TTagProgressEvent {
    TTagProgressProc Proc = nullptr; // null: no calls
    void* Context = nullptr;         // passed to Proc first; not owned
};

// ---------------------------------------------------------------------------
// The tag

// One tag in memory: its header values, its frames, the save options. Used
// by one thread at a time; Progress and ProgressText may be read from
// another while a load or save runs. The tag owns its frames and their data.
class Tid3v2tag {
public:
    Tid3v2tag();
    virtual ~Tid3v2tag();
    Tid3v2tag(const Tid3v2tag&) = delete;
    Tid3v2tag& operator=(const Tid3v2tag&) = delete;

    std::uint8_t MajorVersion = 3; // 3 or 4: ID3v2.3 or ID3v2.4
    std::uint8_t Revision = 0;     // the header's revision byte
    std::uint32_t TagSize = 0;     // header's size value: bytes after the 10-byte header
    std::uint8_t Flags = 0; // 0x80 unsync, 0x40 extended header, 0x20 experimental, 0x10 footer
    std::uint8_t ExtendedFlags = 0; // version 4 layout: 0x40 update, 0x20 CRC, 0x10 restrictions
    std::uint32_t PaddingSize = 0;  // bytes of padding behind the frames
    std::uint32_t ExtendedHeaderSize = 0; // as the extended header declares it; 0 without
    std::uint32_t CRC32 = 0;              // the extended header's CRC-32 (not checked on load)
    std::uint8_t Restrictions = 0;        // version 4: the restrictions byte
    // The last LoadFromFile's result; a tag whose load reported an error
    // (256 or more) is not saved (idrLoadFailed).
    std::uint16_t LoadResult = 0;
    // The system's error number (errno) behind the last SaveToFile's failure
    // to read or write the file: ENOSPC, EROFS and the like. 0 after a save
    // that succeeded or failed for a reason of its own.
    int SaveSystemError = 0;
    std::string FileName; // the file last loaded, or last saved into
    // The file as LoadFromFile opened it, or as the last successful
    // SaveToFile left it. A save into that file (FileName, or "=") refuses
    // with idrFileChanged when the file under the name differs from it.
    std::optional<ravlo::io::FileIdentity> LoadedFile;
    std::uint32_t TagOffset = 0; // file offset of the tag header last loaded
    // Returns false when the last load found no tag of a handled version; a tag
    // that is not Loaded is not read for cached samples.
    bool Loaded = true;
    std::atomic<std::uint8_t> Progress{0}; // 0..100, may be polled from another thread
    TProgressText ProgressText;            // the stage's name, likewise
    TFrameIndex FrameIndex;                // the frames, owned
    // When false, LoadFromFile refuses a revision byte other than 0 (idrBadRevision).
    bool AcceptAnyRevision = true;

    // Save options (read only by SaveToFile).
    // A frame's declared encryption, grouping or data length indicator that
    // its data does not match is dropped (warning idwFlagDropped) instead of
    // refusing the save.
    bool DropUnsupportedFlags = false;
    // Before saving: frames declaring compression get the data length
    // indicator, frames without data are deleted.
    bool TidyFrames = true;
    std::uint8_t CompressionLevel = 2; // CompressFrame's Level for frames written compressed
    // Padding: 0 keeps PaddingSize, 1 recomputes it when the tag grows
    // (and when it fits, if PaddingThreshold >= PaddingBlock), 2 always.
    std::uint8_t PaddingMode = 1;
    // Recomputed padding makes the whole file a multiple of this many bytes.
    std::uint32_t PaddingBlock = 4096;
    std::uint32_t PaddingThreshold = 4096; // see PaddingMode
    // When the data behind the tag must move, write the new file beside the
    // old one and rename it over it, so that a failure or a kill at any
    // moment leaves either the old file or the new one. false moves the data
    // in place. A tag that fits is always written in place.
    bool SafeSave = true;
    // A file another process has open is not written (idrFileInUse): the
    // save holds a write lease on it (Linux), which the kernel grants only
    // while no other open of the file exists and breaks when one is tried.
    // Where leases are not to be had (some file systems, a file of another
    // owner) only the file's identity is checked. false skips the lease, for
    // a file the caller made itself and still holds open.
    bool ExclusiveSave = true;

    TTagProgressEvent OnProgress; // called on the loading or saving thread

    //@{
    // The header flags by name (Flags, ExtendedFlags).
    bool GetUnsynchronisation() const { return (Flags & 0x80) != 0; }
    void SetUnsynchronisation(bool Value) { setBit(Flags, 0x80, Value); }
    bool GetExtendedHeader() const { return (Flags & 0x40) != 0; }
    void SetExtendedHeader(bool Value) { setBit(Flags, 0x40, Value); }
    bool GetExperimental() const { return (Flags & 0x20) != 0; }
    void SetExperimental(bool Value) { setBit(Flags, 0x20, Value); }
    bool GetFooterPresent() const { return (Flags & 0x10) != 0; }
    void SetFooterPresent(bool Value) { setBit(Flags, 0x10, Value); }
    bool GetTagIsUpdate() const { return (ExtendedFlags & 0x40) != 0; }
    void SetTagIsUpdate(bool Value) { setBit(ExtendedFlags, 0x40, Value); }
    bool GetCRCPresent() const { return (ExtendedFlags & 0x20) != 0; }
    void SetCRCPresent(bool Value) { setBit(ExtendedFlags, 0x20, Value); }
    bool GetTagRestrictions() const { return (ExtendedFlags & 0x10) != 0; }
    void SetTagRestrictions(bool Value) { setBit(ExtendedFlags, 0x10, Value); }
    //@}

    // Copies the frame's whole held data into Stream at its position.
    // Results fdOK, fdBadIndex, fdBadStream.
    std::uint8_t GetFrameData(std::uint32_t Index, TStream& Stream);
    // Writes Stream's bytes into the frame's held data at Position,
    // overwriting or inserting. Results fd... above.
    std::uint8_t SetFrameData(std::uint32_t Index, TStream& Stream, std::uint32_t Position,
                              bool Insert);

    // Reads the tag at Offset (0: start of the file). Like a save, it first
    // undoes an in-place save of the file that was interrupted, from the
    // copy of the old bytes left beside it (idrSaveInterrupted while that
    // cannot be done, idrFileInUse while such a save is still running).
    std::uint16_t LoadFromFile(const std::string& FileName, std::int64_t Offset);
    // Writes the tag into an existing file. FileName "=" is the tag's own
    // FileName; Version / Revision 255 keep the tag's; a negative Offset is
    // TagOffset for "=", else 0.
    std::uint16_t SaveToFile(const std::string& FileName, std::uint8_t Version,
                             std::uint8_t Revision, std::int64_t Offset);

    //@{
    // Internal: stage reporting for the loader and saver.
    template <std::size_t N> void ReportProgress(std::uint8_t Percent, const char (&Text)[N]) {
        Progress.store(Percent, std::memory_order_relaxed);
        ProgressText.Set(Text);
        notifyProgress();
    }
    void ReportProgress(std::uint8_t Percent);
    //@}

private:
    static void setBit(std::uint8_t& target, std::uint8_t bit, bool value) {
        target = value ? static_cast<std::uint8_t>(target | bit)
                       : static_cast<std::uint8_t>(target & ~bit);
    }
    void notifyProgress();
};

// ---------------------------------------------------------------------------
// Header probe

// What a tag header says, read without loading the tag.
struct TTagHeaderInfo {
    std::uint8_t MajorVersion = 0; // byte 3
    std::uint8_t Revision = 0;     // byte 4
    std::uint8_t Flags = 0;        // byte 5
    std::uint32_t TagSize = 0;     // bytes after the 10-byte header
};

// Returns true when the 10 bytes at Offset are a tag header by the loader's test
// ("ID3", neither version nor revision 0xFF, a syncsafe size); Info then
// holds its values. Any version is reported, handled or not. Returns false for a
// file that cannot be read or is too short.
bool ProbeTagHeader(const std::string& FileName, std::int64_t Offset, TTagHeaderInfo& Info);
