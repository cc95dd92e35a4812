// SPDX-License-Identifier: MIT

#include "Detail.h"
#include "Saver.h"

#include <algorithm>

// The bytes of the headers as a save writes them, the sizing pass with the
// CRC, and the choice of padding.

namespace ravlo::detail {

namespace {

// Works out how large a tag will be and builds its header bytes. sizeTag adds up everything but
// the padding and runs the CRC over the frames; choosePadding then settles the padding, the final
// newSize_ and, for version 4, the CRC value. tagHeader and extendedHeader read those results, so
// they must come after both passes, in that order. frameHeader serves sizing as well as writing:
// if a frame changed in between, the size, the CRC and the written bytes would disagree.
std::uint8_t v3StatusByte(std::uint8_t status) {
    return static_cast<std::uint8_t>(((status & ffTagAlterPreservation) ? 0x80 : 0) |
                                     ((status & ffFileAlterPreservation) ? 0x40 : 0) |
                                     ((status & ffReadOnly) ? 0x20 : 0));
}

// Unsynchronisation gets no bit here, because version 3 can declare it only for the whole tag.
std::uint8_t v3FormatByte(std::uint8_t format) {
    return static_cast<std::uint8_t>(((format & ffCompression) ? 0x80 : 0) |
                                     ((format & ffEncryption) ? 0x40 : 0) |
                                     ((format & ffGroupingIdentity) ? 0x20 : 0));
}

std::uint32_t blockPadding(std::uint32_t fileSize, std::uint32_t oldSize, std::uint32_t tagSize,
                           std::uint32_t block) {
    if (block == 0) {
        return 0; // no block to align to
    }
    // 32-bit arithmetic on purpose: the value may wrap below zero and is
    // then brought back into (0, block] like any other overshoot.
    const std::uint32_t p = (fileSize / block + 1) * block - (fileSize - oldSize) - tagSize;
    return p > block ? (p - 1) % block + 1 : p;
}

} // namespace

std::vector<std::uint8_t> Saver::frameHeader(const TFrameEntry& frame) const {
    const std::uint8_t format = frame.FrameFlags[2];
    const bool grouped = format & ffGroupingIdentity;
    const bool encrypted = format & ffEncryption;
    TMemoryStream& held = *frame.Stream;
    const auto heldSize = static_cast<std::uint64_t>(held.GetSize());
    std::vector<std::uint8_t> h(frame.FrameID.begin(), frame.FrameID.end());
    h.resize(4, ' ');
    if (version_ == 3) {
        const bool compressed = format & ffCompression;
        // The size counts the data as it stands once the whole-tag
        // unsynchronisation is removed.
        std::uint64_t size = heldSize;
        if (format & ffUnsynchronisation) {
            size -= countUnsyncGuards(held.GetMemory(), static_cast<std::size_t>(heldSize));
        }
        // The optional fields belong to the frame's size, the ten header bytes do not. 500 held
        // bytes with 3 guards, compressed and encrypted, give 497 + 4 + 1 = 502.
        size += (compressed ? 4 : 0) + (encrypted ? 1 : 0) + (grouped ? 1 : 0);
        AppendBE32(h, static_cast<std::uint32_t>(size));
        h.push_back(v3StatusByte(frame.FrameFlags[1]));
        h.push_back(v3FormatByte(format));
        if (compressed) {
            AppendBE32(h, frame.DataLength);
        }
        if (encrypted) {
            h.push_back(frame.EncryptionMethod);
        }
        if (grouped) {
            h.push_back(frame.GroupID);
        }
        if (tag_.GetUnsynchronisation()) {
            // The first data byte decides whether a header ending in 0xFF needs a guard; -1 says
            // that no byte follows.
            const int following = heldSize > 0 ? held.GetMemory()[0] : -1;
            return unsynchronise(h.data(), h.size(), following);
        }
        return h;
    }
    const bool lengthIndicator = format & ffDataLengthIndicator;
    // Version 4 counts the held bytes as stored, guards included, and puts the optional fields in
    // another order than version 3: group, encryption, data length.
    const std::uint64_t size =
        heldSize + (lengthIndicator ? 4 : 0) + (encrypted ? 1 : 0) + (grouped ? 1 : 0);
    AppendSyncsafe28(h, static_cast<std::uint32_t>(size));
    h.push_back(frame.FrameFlags[1] & 0x70);
    h.push_back(format & 0x4F);
    if (grouped) {
        h.push_back(frame.GroupID);
    }
    if (encrypted) {
        h.push_back(frame.EncryptionMethod);
    }
    if (lengthIndicator) {
        AppendSyncsafe28(h, frame.DataLength);
    }
    return h;
}

std::vector<std::uint8_t> Saver::tagHeader() const {
    // No footer is written, so the footer bit (0x10, version 4) is never
    // declared: a reader would take the first bytes behind the tag for one.
    std::vector<std::uint8_t> h{'I',      'D',  '3',
                                version_, 0x00, static_cast<std::uint8_t>(tag_.Flags & 0xE0)};
    // The size field leaves out the tag header's own ten bytes. A newSize_ of 2058 is stored as
    // 2048, in seven-bit groups 00 00 10 00.
    AppendSyncsafe28(h, static_cast<std::uint32_t>(newSize_ - 10));
    return h;
}

std::vector<std::uint8_t> Saver::v3ExtendedFields() const {
    std::vector<std::uint8_t> fields;
    AppendBE32(fields, tag_.PaddingSize);
    if (tag_.GetCRCPresent()) {
        AppendBE32(fields, crcValue_);
    }
    if (tag_.GetUnsynchronisation()) {
        return unsynchronise(fields.data(), fields.size(), -1);
    }
    return fields;
}

std::vector<std::uint8_t> Saver::extendedHeader() const {
    std::vector<std::uint8_t> h;
    const bool crc = tag_.GetCRCPresent();
    if (version_ == 3) {
        // The version 3 size does not count its own four bytes: two flag bytes and the padding
        // size make 6, the CRC adds 4. Guards inserted into the fields are not counted either.
        AppendBE32(h, crc ? 10 : 6);
        h.push_back(crc ? 0x80 : 0x00);
        h.push_back(0x00);
        const auto fields = v3ExtendedFields();
        h.insert(h.end(), fields.begin(), fields.end());
        return h;
    }
    const bool update = tag_.GetTagIsUpdate();
    const bool restricted = tag_.GetTagRestrictions();
    // Unlike version 3, this size includes its own four bytes. The flag count and flag byte bring
    // it to 6; with update, CRC and restrictions it is 6 + 1 + 6 + 2 = 15. Each flag's data starts
    // with a length byte, which is why a five-byte CRC takes 6.
    AppendSyncsafe28(h, 6 + (update ? 1 : 0) + (crc ? 6 : 0) + (restricted ? 2 : 0));
    h.push_back(0x01);
    h.push_back(tag_.ExtendedFlags & 0x70);
    if (update) {
        h.push_back(0x00);
    }
    if (crc) {
        h.push_back(0x05);
        AppendSyncsafe35(h, crcValue_);
    }
    if (restricted) {
        h.push_back(0x01);
        h.push_back(tag_.Restrictions);
    }
    return h;
}

void Saver::sizeTag() {
    TFrameIndex& frames = tag_.FrameIndex;
    const bool crc = tag_.GetCRCPresent();
    const bool headerUnsync = version_ == 3 && tag_.GetUnsynchronisation();
    crc_ = 0xFFFFFFFF;
    newSize_ = 10;
    if (version_ == 3) {
        // A CRC has no place outside the extended header, so asking for one switches that header
        // on before its size is added.
        if (crc) {
            tag_.SetExtendedHeader(true);
            newSize_ += 4;
        }
        if (tag_.GetExtendedHeader()) {
            newSize_ += 10;
        }
    } else {
        if (crc) {
            tag_.SetExtendedHeader(true);
            newSize_ += 6;
        }
        if (tag_.GetExtendedHeader()) {
            newSize_ += 6 + (tag_.GetTagIsUpdate() ? 1 : 0) + (tag_.GetTagRestrictions() ? 2 : 0);
        }
    }
    if (crc) {
        std::uint64_t work = 0;
        for (auto& frame : frames.Frames) {
            // A flat 10 per frame header is enough for progress, but crcFed below must be given
            // the same sum, or the percentage would miss its end.
            work += static_cast<std::uint64_t>(frame.Stream->GetSize()) + 10;
        }
        progress_.setCrcWork(work);
    }
    for (auto& frame : frames.Frames) {
        const auto heldSize = static_cast<std::uint64_t>(frame.Stream->GetSize());
        // The real header is needed when its bytes enter the CRC or when guards may lengthen it;
        // otherwise its length follows from the flags alone.
        if (crc || headerUnsync) {
            const auto h = frameHeader(frame);
            newSize_ += h.size();
            if (crc) {
                tag_.ReportProgress(tag_.Progress.load(), "Calculating CRC-32");
                UpdateCRC32(h.data(), h.size(), crc_);
                UpdateCRC32(frame.Stream->GetMemory(), static_cast<std::size_t>(heldSize), crc_);
                progress_.crcFed(heldSize + 10);
            }
        } else {
            const std::uint8_t format = frame.FrameFlags[2];
            const bool lengthField = version_ == 3 ? (format & ffCompression) != 0
                                                   : (format & ffDataLengthIndicator) != 0;
            newSize_ += 10 + (lengthField ? 4 : 0) + ((format & ffEncryption) ? 1 : 0) +
                        ((format & ffGroupingIdentity) ? 1 : 0);
        }
        newSize_ += heldSize;
    }
    if (version_ == 3) {
        // Must be final here, since choosePadding measures the extended fields, CRC included, to
        // count their guards.
        crcValue_ = ~crc_; // version 3 leaves the padding out of the CRC
    }
}

void Saver::choosePadding() {
    const std::uint64_t t = newSize_;
    if (tag_.PaddingMode != 0) {
        const auto rule = [&] {
            return blockPadding(static_cast<std::uint32_t>(fileSize_),
                                static_cast<std::uint32_t>(oldSize_), static_cast<std::uint32_t>(t),
                                tag_.PaddingBlock);
        };
        if (t > oldSize_ || tag_.PaddingMode == 2) {
            tag_.PaddingSize = rule();
        } else {
            // Fills the old tag's space exactly, so the audio behind it can stay where it is.
            tag_.PaddingSize = static_cast<std::uint32_t>(oldSize_ - t);
            if (tag_.PaddingThreshold >= tag_.PaddingBlock) {
                tag_.PaddingSize = rule();
            }
        }
    }
    if (version_ == 3 && tag_.GetUnsynchronisation() && tag_.GetExtendedHeader()) {
        // The guards depend on the padding value itself, so they can be counted only now. Plain
        // fields take 4 bytes, or 8 with a CRC; only the excess is added, as sizeTag already
        // counted the rest.
        const std::size_t plain = tag_.GetCRCPresent() ? 8 : 4;
        newSize_ += v3ExtendedFields().size() - plain;
    }
    newSize_ += tag_.PaddingSize;
    if (version_ == 4 && tag_.GetCRCPresent()) {
        static const std::array<std::uint8_t, 4096> zeros{};
        // Version 4 includes the padding in its CRC, so the zeros are fed in after the frames. A
        // padding of 10000 goes in as 4096, 4096 and 1808.
        for (std::uint64_t left = tag_.PaddingSize; left > 0;) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
            UpdateCRC32(zeros.data(), n, crc_);
            left -= n;
        }
        crcValue_ = ~crc_;
    }
}

} // namespace ravlo::detail
