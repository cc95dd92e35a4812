// SPDX-License-Identifier: MIT

#include "Detail.h"
#include "Saver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

// Whether a new tag may go in front of the file's first bytes at all.

namespace ravlo::detail {

namespace {

// Readers such as TagLib look for a tag behind junk until the first MPEG
// audio frame, however far in. Within the first 64 KB any tag header counts
// (a false frame sync in junk does not end their search); beyond, up to the
// first frame header, and never further than 1 MiB, which bounds the read.
constexpr std::size_t kHiddenTagSearch = 64 * 1024;
constexpr std::size_t kHiddenTagSearchLimit = 1024 * 1024;

// An MPEG audio frame header: the sync, and no reserved version, layer,
// bit rate or sample rate.
bool isFrameHeader(const std::uint8_t* h) {
    return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 3) & 3) != 1 &&
           ((h[1] >> 1) & 3) != 0 && (h[2] >> 4) != 0 && (h[2] >> 4) != 15 &&
           ((h[2] >> 2) & 3) != 3;
}

bool startsWith(const std::uint8_t* bytes, std::size_t n, std::string_view magic,
                std::size_t at = 0) {
    return n >= at + magic.size() && std::memcmp(bytes + at, magic.data(), magic.size()) == 0;
}

// Containers whose readers find their first box, page or chunk at byte 0
// and nothing else: a tag in front makes them unreadable. FLAC is not among
// them: flac, metaflac and FFmpeg skip a leading tag.
bool takesNoLeadingTag(const std::uint8_t* bytes, std::size_t n) {
    static constexpr std::array<std::string_view, 6> kAtStart{"OggS", "RIFF", "RF64",
                                                              "BW64", "FORM", "caff"};
    static constexpr std::string_view kMatroska("\x1A\x45\xDF\xA3", 4);
    static constexpr std::string_view kAsf("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8);
    if (startsWith(bytes, n, "ftyp", 4) || startsWith(bytes, n, kMatroska) ||
        startsWith(bytes, n, kAsf)) {
        return true;
    }
    return std::any_of(kAtStart.begin(), kAtStart.end(),
                       [&](std::string_view magic) { return startsWith(bytes, n, magic); });
}

bool holdsTagHeader(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i + 10 <= n; ++i) {
        const std::uint8_t* h = bytes + i;
        if (const auto tag = ProbeId3v2Header(h);
            tag && tag->MajorVersion >= 2 && tag->MajorVersion <= 4) {
            return true;
        }
        if (i >= kHiddenTagSearch && isFrameHeader(h)) {
            return false;
        }
    }
    return false;
}

} // namespace

std::uint16_t Saver::checkTarget() {
    if (oldSize_ != 0) {
        return idrOK; // the tag takes the place of one the file has
    }
    const std::uint64_t available = fileSize_ - offset_;
    std::vector<std::uint8_t> head(
        static_cast<std::size_t>(std::min<std::uint64_t>(available, kHiddenTagSearchLimit)));
    file_.SetPosition(offset_);
    file_.ReadBuffer(head.data(), static_cast<std::int64_t>(head.size()));
    file_.SetPosition(offset_);
    if (takesNoLeadingTag(head.data(), head.size())) {
        return idrNoLeadingTag | warnings_;
    }
    if (holdsTagHeader(head.data(), head.size())) {
        return idrTagFurtherIn | warnings_;
    }
    return idrOK;
}

} // namespace ravlo::detail
