// SPDX-License-Identifier: MIT

#pragma once

// The 10 bytes an ID3v2 tag starts with, and the one test of them that every
// reader of tags applies: the tag library, the thumbnail database, the
// audio library's skip of leading tags and the renderer's choice of what it
// may write.

#include "platform/io/ByteOrder.h"

#include <cstdint>
#include <optional>

namespace ravlo::io {

// The tag header's length: "ID3", version, revision, flags, size.
inline constexpr int kId3v2HeaderBytes = 10;
// A version 4 tag may end in a copy of its header ("3DI" in front).
inline constexpr int kId3v2FooterBytes = 10;
inline constexpr std::uint8_t kId3v2FooterFlag = 0x10;

// The fields of a tag header, as DecodeId3v2Header reads them.
struct Id3v2Header {
    std::uint8_t MajorVersion = 0; // 3 for ID3v2.3, 4 for ID3v2.4
    std::uint8_t Revision = 0;     // 0 in every tag this library writes
    std::uint8_t Flags = 0;        // the header's flag byte
    // The syncsafe size: the bytes after the header, the footer excluded.
    std::uint32_t Size = 0;

    // True when a version 4 footer follows the tag.
    bool HasFooter() const { return (Flags & kId3v2FooterFlag) != 0; }
    // Header, body and footer: where the next thing in the file starts.
    std::int64_t TotalBytes() const {
        return kId3v2HeaderBytes + std::int64_t{Size} + (HasFooter() ? kId3v2FooterBytes : 0);
    }
};

// True when the bytes start with the magic "ID3", whatever follows.
inline bool HasId3v2Magic(const std::uint8_t* bytes) {
    return bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3';
}

// The header's fields when the 10 bytes hold the magic and a syncsafe size,
// whatever the version bytes say.
inline std::optional<Id3v2Header> DecodeId3v2Header(const std::uint8_t* bytes) {
    if (!HasId3v2Magic(bytes) || !IsSyncsafe(bytes + 6, 4)) {
        return std::nullopt;
    }
    return Id3v2Header{bytes[3], bytes[4], bytes[5], ReadSyncsafe28(bytes + 6)};
}

// The header test every reader applies: the magic, a version and a revision
// other than 0xFF, and a syncsafe size. What fails it is not a tag.
// 0xFF in either version byte is reserved so that a header can never be
// taken for the start of an MPEG frame.
inline std::optional<Id3v2Header> ProbeId3v2Header(const std::uint8_t* bytes) {
    auto header = DecodeId3v2Header(bytes);
    if (header && (header->MajorVersion == 0xFF || header->Revision == 0xFF)) {
        return std::nullopt;
    }
    return header;
}

} // namespace ravlo::io
