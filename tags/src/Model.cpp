// SPDX-License-Identifier: MIT

#include "tags/id3v2.h"

#include <algorithm>

// The frame list, its accessors and the tag's own small operations.

std::uint8_t& TFlagBytes::operator[](unsigned FlagByte) {
    // Flag bytes are numbered from 1, so [1] reads Bytes[0] and [2] reads Bytes[1]. The parameter
    // is unsigned: a negative argument arrives as a huge number and fails the upper bound.
    if (FlagByte < 1 || FlagByte > 2) {
        throw ERangeError();
    }
    return Bytes[FlagByte - 1];
}

std::uint8_t TFlagBytes::operator[](unsigned FlagByte) const {
    if (FlagByte < 1 || FlagByte > 2) {
        throw ERangeError();
    }
    return Bytes[FlagByte - 1];
}

namespace {

// Lower case fails here, so AddFrame has to fold a letter before it asks.
bool validIdentifierChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

// An index past either FrameCount or Frames.size() is out of range: both
// are public, and a caller may have set one alone.
TFrameEntry& TFrameIndex::Entry(std::uint32_t Index) {
    // Index 0 has to be refused before the subtraction below, which would wrap to the largest
    // unsigned value.
    if (Index < 1 || Index > FrameCount || Index > Frames.size()) {
        throw ERangeError();
    }
    return Frames[Index - 1];
}

const TFrameEntry& TFrameIndex::Entry(std::uint32_t Index) const {
    if (Index < 1 || Index > FrameCount || Index > Frames.size()) {
        throw ERangeError();
    }
    return Frames[Index - 1];
}

// Appends an empty frame and returns its index, counted from 1. That leaves 0 free to mean a
// refused identifier, which the loader reports as idrBadFrameID. "tit2" is stored as "TIT2"; "TI
// 2" is refused and leaves the list unchanged.
std::uint32_t TFrameIndex::AddFrame(const std::string& FrameID) {
    if (FrameID.size() != 4) {
        return 0;
    }
    std::string id = FrameID;
    for (char& c : id) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (!validIdentifierChar(c)) {
            return 0;
        }
    }
    TFrameEntry entry;
    entry.FrameID = std::move(id);
    entry.Stream = std::make_unique<TMemoryStream>();
    // Growing the vector may move its entries, so a reference obtained from Entry must not be used
    // after this.
    Frames.push_back(std::move(entry));
    // Taking the count from the vector, not adding one, brings the two back in step if a caller
    // had changed FrameCount.
    FrameCount = static_cast<std::uint32_t>(Frames.size());
    return FrameCount;
}

// Frames behind the deleted one move down by one: after deleting 2 of 3, the old frame 3 answers
// to index 2. A caller deleting several in a loop should go from the highest index down.
bool TFrameIndex::DeleteFrame(std::uint32_t Index) {
    if (Index < 1 || Index > FrameCount || Index > Frames.size()) {
        return false;
    }
    Frames.erase(Frames.begin() + (Index - 1));
    FrameCount = static_cast<std::uint32_t>(Frames.size());
    if (Frames.empty()) {
        // erase keeps the vector's capacity; swapping with an empty temporary gives it back.
        std::vector<TFrameEntry>().swap(Frames);
    }
    return true;
}

void TFrameIndex::Clear() {
    // Last frame first, as the owner's teardown expects.
    while (!Frames.empty()) {
        Frames.pop_back();
    }
    std::vector<TFrameEntry>().swap(Frames);
    FrameCount = 0;
}

std::string TFrameIndex::GetFrameID(std::uint32_t Index) const {
    return Entry(Index).FrameID;
}

std::int64_t TFrameIndex::GetFrameSize(std::uint32_t Index) const {
    const TFrameEntry& entry = Entry(Index);
    // -1 marks an entry without a stream, as distinct from 0 for a frame that holds no data.
    return entry.Stream ? entry.Stream->GetSize() : -1;
}

bool TFrameIndex::GetTagAlterPreservation(std::uint32_t Index) const {
    // The Get queries read FrameFlags, the Is queries further down read DataFlags. Byte 1 is in
    // the version 4 layout for both versions, since the loader shifts a version 3 byte into place.
    return (Entry(Index).FrameFlags[1] & ffTagAlterPreservation) != 0;
}
bool TFrameIndex::GetFileAlterPreservation(std::uint32_t Index) const {
    return (Entry(Index).FrameFlags[1] & ffFileAlterPreservation) != 0;
}
bool TFrameIndex::GetReadOnly(std::uint32_t Index) const {
    return (Entry(Index).FrameFlags[1] & ffReadOnly) != 0;
}
bool TFrameIndex::GetGroupingIdentity(std::uint32_t Index) const {
    return (Entry(Index).FrameFlags[2] & ffGroupingIdentity) != 0;
}
bool TFrameIndex::GetCompression(std::uint32_t Index) const {
    return (Entry(Index).FrameFlags[2] & ffCompression) != 0;
}
bool TFrameIndex::GetEncryption(std::uint32_t Index) const {
    return (Entry(Index).FrameFlags[2] & ffEncryption) != 0;
}
bool TFrameIndex::GetUnsynchronisation(std::uint32_t Index) const {
    // SetFrameData goes by this flag, not by IsUnsynchronised, when it refuses to write.
    return (Entry(Index).FrameFlags[2] & ffUnsynchronisation) != 0;
}
bool TFrameIndex::GetDataLengthIndicator(std::uint32_t Index) const {
    return (Entry(Index).FrameFlags[2] & ffDataLengthIndicator) != 0;
}
bool TFrameIndex::IsGrouped(std::uint32_t Index) const {
    // A load leaves DataFlags and FrameFlags equal; they differ once one of the setters below
    // changes a single set.
    return (Entry(Index).DataFlags[2] & ffGroupingIdentity) != 0;
}
bool TFrameIndex::IsCompressed(std::uint32_t Index) const {
    return (Entry(Index).DataFlags[2] & ffCompression) != 0;
}
bool TFrameIndex::IsEncrypted(std::uint32_t Index) const {
    return (Entry(Index).DataFlags[2] & ffEncryption) != 0;
}
bool TFrameIndex::IsUnsynchronised(std::uint32_t Index) const {
    return (Entry(Index).DataFlags[2] & ffUnsynchronisation) != 0;
}

// Two checks apply: Entry throws for a bad Index, the flag array's operator for a FlagByte other
// than 1 or 2.
std::uint8_t TFrameIndex::GetFrameFlags(std::uint32_t Index, std::uint8_t FlagByte) const {
    return Entry(Index).FrameFlags[FlagByte];
}
void TFrameIndex::SetFrameFlags(std::uint32_t Index, std::uint8_t FlagByte, std::uint8_t Value) {
    // DataFlags stays as it was, and the held bytes are not converted to match the new flags.
    Entry(Index).FrameFlags[FlagByte] = Value;
}
std::uint8_t TFrameIndex::GetDataFlags(std::uint32_t Index, std::uint8_t FlagByte) const {
    return Entry(Index).DataFlags[FlagByte];
}
void TFrameIndex::SetDataFlags(std::uint32_t Index, std::uint8_t FlagByte, std::uint8_t Value) {
    Entry(Index).DataFlags[FlagByte] = Value;
}
std::uint32_t TFrameIndex::GetDataLength(std::uint32_t Index) const {
    return Entry(Index).DataLength;
}
void TFrameIndex::SetDataLength(std::uint32_t Index, std::uint32_t Value) {
    Entry(Index).DataLength = Value;
}
std::uint8_t TFrameIndex::GetEncryptionMethod(std::uint32_t Index) const {
    return Entry(Index).EncryptionMethod;
}
void TFrameIndex::SetEncryptionMethod(std::uint32_t Index, std::uint8_t Value) {
    Entry(Index).EncryptionMethod = Value;
}
std::uint8_t TFrameIndex::GetGroupID(std::uint32_t Index) const {
    return Entry(Index).GroupID;
}
void TFrameIndex::SetGroupID(std::uint32_t Index, std::uint8_t Value) {
    Entry(Index).GroupID = Value;
}
std::uint32_t TFrameIndex::GetSizeBeforeUnsync(std::uint32_t Index) const {
    return Entry(Index).SizeBeforeUnsync;
}

// --- Tid3v2tag

Tid3v2tag::Tid3v2tag() = default;

Tid3v2tag::~Tid3v2tag() {
    FrameIndex.Clear();
}

// exchange hands back the previous value, so the callback runs only when the percentage changes.
// For a tag of 990 bytes the loader divides by 1000: 500 and 505 bytes done both give 50, and the
// second report is silent.
void Tid3v2tag::ReportProgress(std::uint8_t Percent) {
    if (Progress.exchange(Percent, std::memory_order_relaxed) != Percent) {
        notifyProgress();
    }
}

void Tid3v2tag::notifyProgress() {
    if (OnProgress.Proc != nullptr) {
        // The percentage is read again from Progress, so a value stored meanwhile by another
        // thread is the one passed on. A callback that needs the text after it returns should copy
        // it.
        OnProgress.Proc(OnProgress.Context, Progress.load(std::memory_order_relaxed),
                        ProgressText.Get().c_str());
    }
}
