// SPDX-License-Identifier: MIT

#include "Detail.h"
#include "IoResult.h"
#include "ReadWindow.h"
#include "SaveGuard.h"
#include "platform/io/Files.h"
#include "tags/id3v2.h"

#include <array>
#include <cstring>

// Reading a tag from a file into the model.

namespace {

using ravlo::detail::ProbeId3v2Header;
using ravlo::detail::ReadBE32;
using ravlo::detail::ReadSyncsafe28;
using ravlo::detail::ReadSyncsafe35;
using ravlo::detail::ReadWindow;

constexpr std::int64_t kFourGiB = std::int64_t(1) << 32;
// A version 3 frame may not end further than this from the tag's start.
constexpr std::uint64_t kV3FrameLimit = std::uint64_t(1) << 28;
// The most frames a tag may hold. A frame costs far more held than its ten
// bytes in the file (24 million one-byte frames fit into a tag, and cost
// gigabytes); the thumbnail database, the largest tag this library writes,
// keeps a frame per entry and reads at most a million entries.
constexpr std::uint32_t kMostFramesPerTag = std::uint32_t(1) << 20;

bool isPadding(const std::uint8_t* header, std::size_t count) {
    static constexpr std::uint8_t kMp3e[4] = {0x4D, 0x50, 0x33, 0x65};
    if (count >= 4 && std::memcmp(header, kMp3e, 4) == 0) {
        return true;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (header[i] != 0) {
            return false;
        }
    }
    return true;
}

// Frame format flags of version 3 in the version 4 layout the model keeps.
std::uint8_t v3FormatFlags(std::uint8_t b) {
    std::uint8_t f = 0;
    if (b & 0x80) {
        f |= ffCompression | ffDataLengthIndicator;
    }
    if (b & 0x40) {
        f |= ffEncryption;
    }
    if (b & 0x20) {
        f |= ffGroupingIdentity;
    }
    return f;
}

// The additions in front of a frame's data, in the order its version
// writes them: version 3 the data length, encryption method and group,
// version 4 the other way round.
void takeAdditions(TFrameEntry& frame, const std::uint8_t* next, bool v3, bool lengthField,
                   bool encrypted, bool grouped) {
    if (v3) {
        if (lengthField) {
            frame.DataLength = ReadBE32(next);
            next += 4;
        }
        if (encrypted) {
            frame.EncryptionMethod = *next++;
        }
        if (grouped) {
            frame.GroupID = *next++;
        }
    } else {
        if (grouped) {
            frame.GroupID = *next++;
        }
        if (encrypted) {
            frame.EncryptionMethod = *next++;
        }
        if (lengthField) {
            frame.DataLength = ReadSyncsafe28(next);
        }
    }
}

// One load's working state; lives for one LoadFromFile call.
class Loader {
public:
    Loader(Tid3v2tag& tag, TStream& file, std::uint32_t offset)
        : tag_(tag), file_(file), offset_(offset) {}

    // Steps after a handled header: returns the outcome with warnings.
    std::uint16_t readBody(const std::uint8_t* header, std::int64_t fileSize);

private:
    std::uint16_t readExtendedV3();
    std::uint16_t readExtendedV4();
    std::uint16_t readFrames();
    void measurePadding(std::size_t headerBytes);
    std::uint16_t readFrame(const std::uint8_t* header);
    void take(std::uint8_t* destination, std::size_t count) { window_->read(destination, count); }
    void updateProgress() {
        const std::uint64_t done = window_->rawBytesRead() + 10;
        tag_.ReportProgress(
            static_cast<std::uint8_t>(done * 100 / (std::uint64_t(tag_.TagSize) + 10)));
    }

    Tid3v2tag& tag_;
    TStream& file_;
    std::uint32_t offset_;
    std::unique_ptr<ReadWindow> window_;
    std::uint16_t warnings_ = 0;
};

std::uint16_t Loader::readBody(const std::uint8_t* header, std::int64_t fileSize) {
    const std::uint8_t v = tag_.MajorVersion;
    const std::uint8_t defined = v == 4 ? 0xF0 : 0xE0;
    tag_.Flags = static_cast<std::uint8_t>((tag_.Flags & ~defined) | (header[5] & defined));
    if (header[5] & ~defined) {
        warnings_ |= idwUndefinedFlags;
    }
    if (tag_.Revision != 0) {
        warnings_ |= idwRevision;
    }
    tag_.TagSize = ReadSyncsafe28(header + 6);
    if (fileSize < std::int64_t(offset_) + 10 + tag_.TagSize) {
        return idrTagBeyondEnd | warnings_;
    }
    const bool wholeTagUnsync = v == 3 && (tag_.Flags & 0x80) != 0;
    window_ = std::make_unique<ReadWindow>(file_, tag_.TagSize, wholeTagUnsync);
    updateProgress();

    const std::uint16_t outcome = v == 3 ? readExtendedV3() : readExtendedV4();
    if (outcome != idrOK) {
        return outcome | warnings_;
    }
    tag_.FrameIndex.Clear();
    return readFrames() | warnings_;
}

std::uint16_t Loader::readExtendedV3() {
    tag_.Restrictions = 0;
    if (!tag_.GetExtendedHeader() || !window_->hasMoreThan(10)) {
        tag_.ExtendedHeaderSize = 0;
        tag_.PaddingSize = 0;
        tag_.CRC32 = 0;
        tag_.SetCRCPresent(false);
        return idrOK;
    }
    std::uint8_t ext[10];
    take(ext, sizeof ext);
    tag_.ExtendedHeaderSize = ReadBE32(ext);
    tag_.SetCRCPresent((ext[4] & 0x80) != 0);
    if ((ext[4] & 0x7F) != 0 || ext[5] != 0) {
        warnings_ |= idwUndefinedExtendedFlags;
    }
    tag_.PaddingSize = ReadBE32(ext + 6);
    tag_.CRC32 = 0;
    if (tag_.GetCRCPresent() && tag_.ExtendedHeaderSize == 10) {
        if (!window_->hasMoreThan(3)) {
            return idrTagCorrupt; // the CRC field cannot fit in the body
        }
        std::uint8_t crc[4];
        take(crc, sizeof crc);
        tag_.CRC32 = ReadBE32(crc);
    }
    return idrOK;
}

std::uint16_t Loader::readExtendedV4() {
    if (!tag_.GetExtendedHeader() || !window_->hasMoreThan(6)) {
        tag_.ExtendedHeaderSize = 0;
        tag_.PaddingSize = 0;
        tag_.CRC32 = 0;
        tag_.Restrictions = 0;
        tag_.ExtendedFlags &= static_cast<std::uint8_t>(~0x70);
        return idrOK;
    }
    std::uint8_t sizeBytes[4];
    take(sizeBytes, sizeof sizeBytes);
    tag_.ExtendedHeaderSize = ReadSyncsafe28(sizeBytes);
    // Version 4 has no whole-tag unsynchronisation: the bound is exact.
    if (tag_.ExtendedHeaderSize < 6 || tag_.ExtendedHeaderSize - 4 > window_->remainingAtMost()) {
        return idrTagCorrupt;
    }
    std::vector<std::uint8_t> rest(tag_.ExtendedHeaderSize - 4);
    take(rest.data(), rest.size());
    const std::uint8_t flagBytes = rest[0];
    if (flagBytes == 0 || std::size_t(flagBytes) + 1 > rest.size()) {
        return idrTagCorrupt;
    }
    if (flagBytes > 1) {
        warnings_ |= idwUndefinedExtendedFlags;
    }
    const std::uint8_t flags = rest[1];
    if (flags & 0x8F) {
        warnings_ |= idwUndefinedExtendedFlags;
    }
    tag_.PaddingSize = 0;
    tag_.ExtendedFlags = static_cast<std::uint8_t>((tag_.ExtendedFlags & ~0x70) | (flags & 0x70));
    tag_.CRC32 = 0;
    tag_.Restrictions = 0;
    // Flag data: one entry (length byte, data) per set flag, from 0x80 down.
    // An entry announced but not inside the extended header makes it corrupt.
    std::size_t pos = 1 + std::size_t(flagBytes);
    for (const std::uint8_t bit :
         {std::uint8_t(0x80), std::uint8_t(0x40), std::uint8_t(0x20), std::uint8_t(0x10)}) {
        if (!(flags & bit)) {
            continue;
        }
        if (pos >= rest.size()) {
            return idrTagCorrupt;
        }
        const std::size_t length = rest[pos++];
        if (pos + length > rest.size()) {
            return idrTagCorrupt;
        }
        if (bit == 0x20) {
            if (length < 5) {
                return idrTagCorrupt;
            }
            tag_.CRC32 = ReadSyncsafe35(rest.data() + pos);
        } else if (bit == 0x10 && length >= 1) {
            tag_.Restrictions = rest[pos];
        }
        pos += length;
    }
    return idrOK;
}

std::uint16_t Loader::readFrames() {
    while (!window_->atEnd()) {
        std::uint8_t h[10];
        const std::size_t headerBytes = window_->readUpTo(h, sizeof h);
        updateProgress();
        if (isPadding(h, headerBytes)) {
            measurePadding(headerBytes);
        }
        if (window_->atEnd()) {
            return tag_.PaddingSize != 0 ? idrOK : idrTagCorrupt;
        }
        if (const std::uint16_t r = readFrame(h); r != idrOK) {
            return r;
        }
        updateProgress();
    }
    return idrOK;
}

// The padding that starts with the headerBytes just read runs to the tag's
// end. A version 3 tag may have announced its size in the extended header.
void Loader::measurePadding(std::size_t headerBytes) {
    const bool v3 = tag_.MajorVersion == 3;
    if (!window_->atEnd()) {
        const std::uint64_t found = headerBytes + window_->skipRest();
        if (!v3 || tag_.PaddingSize == 0) {
            tag_.PaddingSize = static_cast<std::uint32_t>(found);
        } else if (tag_.PaddingSize != found) {
            warnings_ |= idwPaddingMismatch;
        }
    } else {
        tag_.PaddingSize = static_cast<std::uint32_t>(headerBytes);
    }
}

// One frame, its 10 header bytes h read already: a new entry with the
// header's flags, the additions they announce and the data.
std::uint16_t Loader::readFrame(const std::uint8_t* h) {
    TFrameIndex& frames = tag_.FrameIndex;
    const bool v3 = tag_.MajorVersion == 3;
    if (frames.FrameCount >= kMostFramesPerTag) {
        return idrTagCorrupt;
    }
    const std::uint32_t index = frames.AddFrame(std::string(reinterpret_cast<const char*>(h), 4));
    if (index == 0) {
        return idrBadFrameID;
    }
    std::uint64_t size = v3 ? ReadBE32(h + 4) : ReadSyncsafe28(h + 4);
    if (size > window_->remainingAtMost()) {
        return idrTagCorrupt;
    }
    if (v3 && 10 + window_->consumed() + size > kV3FrameLimit) {
        return idrTagCorrupt;
    }
    TFrameEntry& frame = frames.Entry(index);
    frame.DataFlags[1] = v3 ? static_cast<std::uint8_t>(h[8] >> 1) : h[8];
    frame.DataFlags[2] = v3 ? v3FormatFlags(h[9]) : h[9];
    if (!v3 && (tag_.Flags & 0x80)) {
        // The version 4 header's flag says every frame's data is stored
        // unsynchronised, whatever the frame's own flag: held as it is
        // stored, the data must say so, or a save would guard it twice.
        frame.DataFlags[2] |= ffUnsynchronisation;
    }
    frame.FrameFlags = frame.DataFlags;
    const std::uint8_t format = frame.DataFlags[2];
    const bool grouped = format & ffGroupingIdentity;
    const bool encrypted = format & ffEncryption;
    const bool lengthField = v3 ? (format & ffCompression) : (format & ffDataLengthIndicator);
    const std::size_t additions = (lengthField ? 4 : 0) + (grouped ? 1 : 0) + (encrypted ? 1 : 0);
    if (size < additions) {
        return idrTagCorrupt; // too small for the additions its flags announce
    }
    // With whole-tag unsynchronisation the bytes left are only known as
    // they are read: a frame that runs past them is corrupt all the same,
    // and ends as if its size had said so, without data or flags.
    std::uint8_t extra[6];
    const std::size_t dataSize = static_cast<std::size_t>(size - additions);
    frame.Stream->SetSize(static_cast<std::int64_t>(dataSize));
    if (window_->readUpTo(extra, additions) != additions ||
        window_->readUpTo(frame.Stream->GetMemory(), dataSize) != dataSize) {
        frame.Stream->SetSize(0);
        frame.DataFlags = {};
        frame.FrameFlags = {};
        return idrTagCorrupt;
    }
    takeAdditions(frame, extra, v3, lengthField, encrypted, grouped);
    frame.Stream->SetPosition(0);
    return idrOK;
}

} // namespace

std::uint16_t Tid3v2tag::LoadFromFile(const std::string& fileName, std::int64_t Offset) {
    if (!ravlo::io::FileExists(fileName)) {
        return idrFileNotFound;
    }
    if (const std::uint16_t r = ravlo::detail::recoverInterruptedSave(fileName); r != idrOK) {
        return r;
    }
    bool started = false;
    const auto load = [&]() -> std::uint16_t {
        TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
        const std::int64_t fileSize = file.GetSize();
        if (Offset < 0 || Offset >= fileSize) {
            return idrOffsetBeyondEnd;
        }
        if (Offset >= kFourGiB) {
            return idrFileTooLarge;
        }
        file.SetPosition(Offset);
        FileName = fileName;
        LoadedFile = ravlo::io::IdentityOf(file.GetHandle());
        Loaded = false;
        started = true;
        ReportProgress(0, "Loading tag");
        std::uint8_t header[10];
        if (fileSize - Offset < 10) {
            return idrNoTag;
        }
        file.ReadBuffer(header, sizeof header);
        if (!ProbeId3v2Header(header)) {
            return idrNoTag;
        }
        MajorVersion = header[3];
        Revision = header[4];
        TagOffset = static_cast<std::uint32_t>(Offset);
        if (MajorVersion != 3 && MajorVersion != 4) {
            return idrBadVersion;
        }
        if (Revision != 0 && !AcceptAnyRevision) {
            return idrBadRevision;
        }
        Loader loader(*this, file, TagOffset);
        const std::uint16_t result = loader.readBody(header, fileSize);
        LoadResult = result;
        Loaded = true;
        ReportProgress(100, "Load Complete");
        return result;
    };
    // A load that failed once it had begun leaves a tag that is not loaded.
    return ravlo::detail::ioResult(load, 0, [&] {
        if (started) {
            Loaded = false;
        }
    });
}

bool ProbeTagHeader(const std::string& FileName, std::int64_t Offset, TTagHeaderInfo& Info) {
    if (Offset < 0) {
        return false;
    }
    try {
        TFileStream file(FileName, fmOpenRead | fmShareDenyNone);
        if (file.GetSize() - Offset < 10) {
            return false;
        }
        std::uint8_t header[10];
        file.SetPosition(Offset);
        file.ReadBuffer(header, sizeof header);
        if (!ProbeId3v2Header(header)) {
            return false;
        }
        Info.MajorVersion = header[3];
        Info.Revision = header[4];
        Info.Flags = header[5];
        Info.TagSize = ReadSyncsafe28(header + 6);
        return true;
    } catch (const EStreamError&) {
        return false;
    }
}
