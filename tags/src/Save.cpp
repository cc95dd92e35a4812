// SPDX-License-Identifier: MIT

#include "Detail.h"
#include "IoResult.h"
#include "SaveGuard.h"
#include "Saver.h"
#include "platform/io/FileReplacement.h"
#include "platform/io/Files.h"
#include "tags/id3v2.h"

// SaveToFile and the stages that bring the model into the form it declares
// before anything is written.

namespace {

constexpr std::int64_t kFourGiB = std::int64_t(1) << 32;

void setFlag(TFrameEntry& frame, std::uint8_t bit, bool value) {
    frame.FrameFlags[2] = value ? static_cast<std::uint8_t>(frame.FrameFlags[2] | bit)
                                : static_cast<std::uint8_t>(frame.FrameFlags[2] & ~bit);
}

// The public frame list may have been set by hand; the stages below index
// it by FrameCount and read every frame's Stream.
bool frameIndexConsistent(const TFrameIndex& frames) {
    if (frames.FrameCount != frames.Frames.size()) {
        return false;
    }
    for (const TFrameEntry& frame : frames.Frames) {
        if (!frame.Stream) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace ravlo::detail {

// A flag the library declares but never applies (it cannot encrypt,
// decrypt or group).
struct UnappliedFlag {
    bool (TFrameIndex::*held)(std::uint32_t) const;     // what the data is
    bool (TFrameIndex::*declared)(std::uint32_t) const; // what the flag says
    std::uint8_t flag;
    std::uint16_t conflict;
};

constexpr UnappliedFlag kEncryption{&TFrameIndex::IsEncrypted, &TFrameIndex::GetEncryption,
                                    ffEncryption, idrEncryptionConflict};
constexpr UnappliedFlag kGrouping{&TFrameIndex::IsGrouped, &TFrameIndex::GetGroupingIdentity,
                                  ffGroupingIdentity, idrGroupingConflict};

std::uint16_t Saver::run(std::uint8_t version, std::uint8_t revision) {
    return ioResult(
        [&] {
            return keepingSystemError(tag_.SaveSystemError,
                                      [&] { return writeTag(version, revision); });
        },
        warnings_);
}

std::uint16_t Saver::writeTag(std::uint8_t version, std::uint8_t revision) {
    version_ = version == 255 ? tag_.MajorVersion : version;
    const std::uint8_t rv = revision == 255 ? tag_.Revision : revision;
    if (version_ != 3 && version_ != 4) {
        return idrBadVersion;
    }
    if (rv != 0) {
        return idrBadRevision;
    }
    if (!frameIndexConsistent(tag_.FrameIndex)) {
        return idrFrameIndexInconsistent;
    }
    if (tag_.FrameIndex.FrameCount == 0) {
        return idrNoFrames;
    }
    tag_.ReportProgress(0, "Preparing tag");
    const std::int64_t size = file_.GetSize();
    if (size < offset_) {
        return idrOffsetBeyondEnd;
    }
    if (size >= kFourGiB) {
        return idrFileTooLarge;
    }
    fileSize_ = static_cast<std::uint64_t>(size);
    if (const std::uint16_t r = guard_.check(); r != idrOK) {
        return r;
    }
    file_.SetPosition(offset_);

    if (const std::uint16_t r = prepareFrames(); r != idrOK) {
        return r;
    }
    if (const std::uint16_t r = checkFrameSizes(); r != idrOK) {
        return r;
    }
    findOldTag();
    if (const std::uint16_t r = checkTarget(); r != idrOK) {
        return r;
    }
    sizeTag();
    choosePadding();
    if (newSize_ - 10 >= 0x10000000) {
        return idrTagTooLarge | warnings_;
    }
    if (fileSize_ - oldSize_ + newSize_ >= std::uint64_t(kFourGiB)) {
        return idrFileTooLarge | warnings_;
    }
    const std::uint64_t behind = fileSize_ - offset_ - oldSize_;
    const bool dataMoves = behind > 0 && newSize_ != oldSize_;
    bool replaced = false;
    if (dataMoves && tag_.SafeSave) {
        // Replacing is only worth it where it loses nothing: a folder that
        // takes no new file, a second hard link or an owner the new file
        // could not keep leave the file to be rewritten in place.
        ravlo::io::FileReplacement replacement(fileName_, file_.GetHandle());
        if (replacement.ready()) {
            if (const std::uint16_t r = replaceSafely(replacement); r != idrOK) {
                return r | warnings_;
            }
            replaced = true;
        }
    }
    if (!replaced) {
        // The last moment to leave the file as it was.
        if (const std::uint16_t r = guard_.check(); r != idrOK) {
            return r | warnings_;
        }
        if (const std::uint16_t r = rewriteInPlace(dataMoves); r != idrOK) {
            return r | warnings_;
        }
    }
    tag_.MajorVersion = version_;
    tag_.Revision = rv;
    tag_.SetFooterPresent(false); // the file has none now
    tag_.TagSize = static_cast<std::uint32_t>(newSize_ - 10);
    tag_.CRC32 = tag_.GetCRCPresent() ? crcValue_ : 0;
    tag_.LoadResult = warnings_;
    tag_.TagOffset = offset_;
    tag_.ReportProgress(100, "Save Complete");
    return warnings_;
}

// Steps that change the model: spread unsynchronisation, tidy, fill in data
// lengths, compress or inflate, unsynchronise, and check the flags the
// library cannot act on.
std::uint16_t Saver::prepareFrames() {
    spreadUnsynchronisation();
    if (tag_.TidyFrames) {
        if (const std::uint16_t r = tidyFrames(); r != idrOK) {
            return r;
        }
    }
    if (const std::uint16_t r = fillDataLengths(); r != idrOK) {
        return r;
    }
    applyCompression();
    if (const std::uint16_t r = checkUnappliedFlag(kEncryption); r != idrOK) {
        return r;
    }
    applyUnsynchronisation();
    return checkUnappliedFlag(kGrouping);
}

// A tag that declares unsynchronisation, or holds a frame that does, has
// every frame declare it.
void Saver::spreadUnsynchronisation() {
    TFrameIndex& frames = tag_.FrameIndex;
    for (std::uint32_t i = 1; i <= frames.FrameCount; ++i) {
        if (frames.GetUnsynchronisation(i)) {
            tag_.SetUnsynchronisation(true);
        }
    }
    if (tag_.GetUnsynchronisation()) {
        for (auto& frame : frames.Frames) {
            setFlag(frame, ffUnsynchronisation, true);
        }
    }
}

// Compressed frames declare their data length; empty frames go.
std::uint16_t Saver::tidyFrames() {
    TFrameIndex& frames = tag_.FrameIndex;
    for (std::uint32_t i = frames.FrameCount; i >= 1; --i) {
        TFrameEntry& frame = frames.Entry(i);
        if ((frame.FrameFlags[2] & ffCompression) &&
            !(frame.FrameFlags[2] & ffDataLengthIndicator)) {
            setFlag(frame, ffDataLengthIndicator, true);
        }
        if (frame.Stream->GetSize() == 0) {
            frames.DeleteFrame(i);
        }
    }
    if (frames.FrameCount == 0) {
        return idrNoFrames;
    }
    return idrOK;
}

// Fill in the plain size a frame's header will carry: version 4 writes it
// as the data length indicator, version 3 as the decompressed size of
// every compressed frame. A version 4 frame compressed without the
// indicator comes with no size at all.
std::uint16_t Saver::fillDataLengths() {
    TFrameIndex& frames = tag_.FrameIndex;
    for (std::uint32_t i = 1; i <= frames.FrameCount; ++i) {
        TFrameEntry& frame = frames.Entry(i);
        const bool carriesLength = version_ == 4 ? (frame.FrameFlags[2] & ffDataLengthIndicator)
                                                 : (frame.FrameFlags[2] & ffCompression);
        if (!carriesLength || frame.DataLength != 0) {
            continue;
        }
        const std::uint8_t form = frame.DataFlags[2];
        if (!(form & (ffCompression | ffEncryption | ffUnsynchronisation))) {
            frame.DataLength = static_cast<std::uint32_t>(frame.Stream->GetSize());
            continue;
        }
        if (form & ffUnsynchronisation) {
            frames.RemoveUnsynchronisation(i);
            frame.DataLength = static_cast<std::uint32_t>(frame.Stream->GetSize());
        }
        if (frame.DataFlags[2] & ffEncryption) {
            if (version_ == 3) {
                continue; // sealed: its size cannot be known, nor dropped
            }
            if (!tag_.DropUnsupportedFlags) {
                return idrDataLengthConflict | warnings_;
            }
            setFlag(frame, ffDataLengthIndicator, false);
            warnings_ |= idwFlagDropped;
            frame.DataLength = 0;
        }
        if ((frame.DataFlags[2] & ffCompression) && !(frame.DataFlags[2] & ffEncryption)) {
            frames.DecompressFrame(i);
            frame.DataLength = static_cast<std::uint32_t>(frame.Stream->GetSize());
        }
    }
    return idrOK;
}

// Each frame's data is compressed or inflated to what its flag declares.
void Saver::applyCompression() {
    TFrameIndex& frames = tag_.FrameIndex;
    const std::uint32_t n = frames.FrameCount;
    for (std::uint32_t i = 1; i <= n; ++i) {
        tag_.ReportProgress(static_cast<std::uint8_t>(5 * i / n));
        if (frames.IsCompressed(i) == frames.GetCompression(i)) {
            continue;
        }
        tag_.ReportProgress(static_cast<std::uint8_t>(5 * i / n), "Applying compression");
        // Compression works on plain bytes: guards come off first and go
        // back on in the unsynchronisation stage below.
        if (frames.IsUnsynchronised(i)) {
            frames.RemoveUnsynchronisation(i);
        }
        if (frames.IsCompressed(i)) {
            frames.DecompressFrame(i);
        } else {
            frames.CompressFrame(i, tag_.CompressionLevel);
        }
        // A transform that failed leaves the data as it was; the frame then
        // declares the form its data really has rather than lie about it.
        setFlag(frames.Entry(i), ffCompression, frames.IsCompressed(i));
    }
}

// A frame whose flag disagrees with its data is refused, or its flag
// dropped when the caller allows it.
std::uint16_t Saver::checkUnappliedFlag(const UnappliedFlag& rule) {
    TFrameIndex& frames = tag_.FrameIndex;
    const std::uint32_t n = frames.FrameCount;
    for (std::uint32_t i = 1; i <= n; ++i) {
        const bool held = (frames.*rule.held)(i);
        if (held != (frames.*rule.declared)(i)) {
            if (!tag_.DropUnsupportedFlags) {
                return rule.conflict | warnings_;
            }
            setFlag(frames.Entry(i), rule.flag, held);
            warnings_ |= idwFlagDropped;
        }
    }
    return idrOK;
}

// Each frame's data gets or loses its guards as its flag declares.
void Saver::applyUnsynchronisation() {
    TFrameIndex& frames = tag_.FrameIndex;
    const std::uint32_t n = frames.FrameCount;
    for (std::uint32_t i = 1; i <= n; ++i) {
        tag_.ReportProgress(static_cast<std::uint8_t>(5 * i / n + 5));
        // Version 3 unsynchronises the whole body, and its reader removes the
        // guards from the whole body at once. Data another writer
        // unsynchronised by its own lights (a version 4 frame's trailing
        // guard) would read back differently there, so it is redone by this
        // library's rule, which the sizes below and the reader agree on.
        if (version_ == 3 && frames.IsUnsynchronised(i)) {
            TMemoryStream& held = *frames.Entry(i).Stream;
            if (!isOwnUnsyncForm(held.GetMemory(), static_cast<std::size_t>(held.GetSize()))) {
                frames.RemoveUnsynchronisation(i);
            }
        }
        if (frames.IsUnsynchronised(i) == frames.GetUnsynchronisation(i)) {
            continue;
        }
        tag_.ReportProgress(static_cast<std::uint8_t>(5 * i / n + 5), "Applying unsync");
        if (frames.IsUnsynchronised(i)) {
            frames.RemoveUnsynchronisation(i);
        } else {
            frames.ApplyUnsynchronisation(i);
        }
    }
}

// A plain size of 2^28 bytes or more cannot be described: the version 4
// length fields are 28 bits wide, and no version 3 reader inflates that much.
std::uint16_t Saver::checkFrameSizes() const {
    constexpr std::uint64_t kLimit = std::uint64_t(1) << 28;
    for (const auto& frame : tag_.FrameIndex.Frames) {
        const auto held = static_cast<std::uint64_t>(frame.Stream->GetSize());
        if (held + 6 >= kLimit || frame.DataLength >= kLimit) {
            return idrTagTooLarge | warnings_;
        }
    }
    return idrOK;
}

void Saver::findOldTag() {
    oldSize_ = 0;
    const std::uint64_t available = fileSize_ - offset_;
    if (available >= 10) {
        std::uint8_t h[10];
        file_.ReadBuffer(h, sizeof h);
        if (const auto header = ProbeId3v2Header(h)) {
            oldSize_ = std::uint64_t(header->Size) + io::kId3v2HeaderBytes;
            // A version 4 footer belongs to the old tag: leaving it behind
            // would put a stray footer in front of the audio.
            if (header->MajorVersion == 4 && header->HasFooter() &&
                oldSize_ + io::kId3v2FooterBytes <= available) {
                std::uint8_t footer[3];
                file_.SetPosition(offset_ + static_cast<std::int64_t>(oldSize_));
                file_.ReadBuffer(footer, sizeof footer);
                if (footer[0] == '3' && footer[1] == 'D' && footer[2] == 'I') {
                    oldSize_ += 10;
                }
            }
            oldSize_ = std::min(oldSize_, available);
        }
    }
    file_.SetPosition(offset_);
}

} // namespace ravlo::detail

std::uint16_t Tid3v2tag::SaveToFile(const std::string& fileName, std::uint8_t version,
                                    std::uint8_t revision, std::int64_t Offset) {
    SaveSystemError = 0;
    const bool own = fileName == "=";
    if (Offset >= kFourGiB) {
        return idrFileTooLarge;
    }
    const std::uint32_t offset = Offset >= 0 ? static_cast<std::uint32_t>(Offset)
                                 : own       ? TagOffset
                                             : 0;
    const std::string name = own ? FileName : fileName;
    if (!idSucceeded(LoadResult)) {
        return idrLoadFailed;
    }
    if (!ravlo::io::FileExists(name)) {
        return idrFileNotFound;
    }
    if (const std::uint16_t r = ravlo::detail::recoverInterruptedSave(name); r != idrOK) {
        return r;
    }
    const int attr = ravlo::io::FileGetAttr(name);
    if (attr < 0) {
        return idrFileNotFound;
    }
    if (attr & (faReadOnly | faHidden | faSysFile)) {
        return idrFileAttributes;
    }
    const std::uint16_t result = ravlo::detail::ioResult([&] {
        // An open refused by a read-only file system, for one.
        TFileStream file = ravlo::detail::keepingSystemError(
            SaveSystemError, [&] { return TFileStream(name, fmOpenReadWrite | fmShareDenyWrite); });
        // The file the tag was loaded from must still be that file as it
        // was. Known by its name: an inode number alone may be one the
        // system gave again to a new file since the load.
        const bool loadedFromIt = LoadedFile && (own || name == FileName);
        ravlo::detail::SaveGuard guard(file.GetHandle(), name,
                                       loadedFromIt ? LoadedFile : std::nullopt, ExclusiveSave);
        ravlo::detail::Saver saver(*this, file, name, offset, guard);
        return saver.run(version, revision);
    });
    if (idSucceeded(result)) {
        FileName = name;
        LoadedFile = ravlo::io::IdentityOf(name);
    }
    return result;
}
