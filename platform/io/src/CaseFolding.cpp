// SPDX-License-Identifier: MIT

#include "platform/io/CaseFolding.h"

#include "platform/io/FileHandle.h"
#include "platform/io/Files.h"

#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <linux/fs.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <wctype.h>

namespace ravlo::io {
namespace {

// Older kernel headers lack it; the value is the kernel's ABI.
#ifndef FS_CASEFOLD_FL
#define FS_CASEFOLD_FL 0x40000000
#endif

// statfs magic numbers of file systems that fold case on every folder.
constexpr unsigned long kFoldingFileSystems[] = {
    0x4d44,     // FAT (msdos, vfat)
    0x2011BAB0, // exFAT
    0x4244,     // HFS
    0x482b,     // HFS+
    0x517B,     // SMB
    0xFF534D42, // CIFS
    0xFE534D42, // SMB2
};

// The locale whose case rules apply: the one the environment selects, or
// C.UTF-8 when that one has no notion of non-ASCII letters (the "C" locale
// of a bare environment). File names on this platform are UTF-8 either way.
locale_t caseLocale() {
    // Runs once, on the first call, and the locale stays in use for the life of the process, so a
    // later change of the environment has no effect. The result is null when neither locale can be
    // made, which mapLetters checks for.
    static const locale_t locale = [] {
        locale_t fromEnvironment = ::newlocale(LC_CTYPE_MASK, "", nullptr);
        if (fromEnvironment != nullptr) {
            const char* codeset = ::nl_langinfo_l(CODESET, fromEnvironment);
            if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) {
                return fromEnvironment;
            }
            ::freelocale(fromEnvironment);
        }
        return ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    }();
    return locale;
}

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when invalid.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& codePoint) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // The ranges leave out bytes that can't begin a valid sequence: 0x80 to 0xBF only continue
    // one, 0xC0 and 0xC1 could only spell values below 0x80, and 0xF5 upwards would pass 0x10FFFF.
    // Example: for C3 A9 the lead gives 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text must be refused before the loop reads past it.
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // `minimum` refuses a value spelled with more bytes than it needs: E0 80 AF comes to 0x2F,
    // below 0x800. Surrogates are not characters in UTF-8. `codePoint` is written only after this
    // check, so a failure leaves it unchanged.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    codePoint = value;
    return length;
}

// The inverse of decodeUtf8: 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29, that is C3 A9. The value must
// not exceed 0x10FFFF, which four bytes are enough for.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Maps every code point of UTF-8 text through `map`; bytes that are not
// UTF-8 stay as they are.
template <typename Map> std::string mapLetters(std::string_view text, Map&& map) {
    std::string out;
    // Only a first guess at the size, as a letter's other case may take a different number of
    // bytes.
    out.reserve(text.size());
    const locale_t locale = caseLocale();
    std::size_t i = 0;
    while (i < text.size()) {
        // Through unsigned char, because a plain char may be signed and would turn a byte such as
        // 0xC3 into a huge code point.
        char32_t codePoint = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        if (codePoint >= 0x80) {
            length = decodeUtf8(text, i, codePoint);
            // Only this one byte is copied, so the next is tried as the start of a sequence of its
            // own and one bad byte doesn't spoil the valid text behind it. Without a locale,
            // non-ASCII text passes through here unchanged too.
            if (length == 0 || locale == nullptr) {
                out += text[i];
                ++i;
                continue;
            }
        }
        appendUtf8(out, map(codePoint, locale));
        i += length;
    }
    return out;
}

char32_t upper(char32_t c, locale_t locale) {
    // ASCII is mapped by hand, so it works without a locale and the same way in each one; under
    // Turkish rules towupper_l would not turn 'i' into 'I'.
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    }
    return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), locale));
}

char32_t swapped(char32_t c, locale_t locale) {
    if (c < 0x80) {
        if (c >= 'a' && c <= 'z') {
            return c - 'a' + 'A';
        }
        return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    }
    // A letter that isn't lower case goes through towlower_l, which returns characters without a
    // lower case form unchanged, so digits and signs above ASCII stay as they are.
    const auto wide = static_cast<wint_t>(c);
    if (::iswlower_l(wide, locale)) {
        return static_cast<char32_t>(::towupper_l(wide, locale));
    }
    return static_cast<char32_t>(::towlower_l(wide, locale));
}

} // namespace

// Maps one code point to one code point, so a letter whose capital form is two letters (the German
// sharp s) is not expanded.
std::string UpperCaseName(std::string_view text) {
    return mapLetters(text, upper);
}

// "Readme.TXT" becomes "rEADME.txt". NameFoldsCase uses the result as a second spelling of the
// same name.
std::string SwappedCaseName(std::string_view text) {
    return mapLetters(text, swapped);
}

bool FolderFoldsCase(const std::string& Folder) {
    const std::string folder = Folder.empty() ? std::string(".") : Folder;
    FileHandle fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        return false;
    }
    int flags = 0;
    // On file systems with this flag folding is set folder by folder, so the folder is asked
    // before the type of its file system. A failed ioctl only means that the type decides.
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0) {
        return true;
    }
    struct statfs fs {};
    if (::fstatfs(fd.get(), &fs) != 0) {
        return false;
    }
    // f_type may be a signed 32-bit value; sign extension would then keep numbers such as
    // 0xFF534D42 from matching. The mask keeps the low 32 bits.
    const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL;
    for (const unsigned long folding : kFoldingFileSystems) {
        if (type == folding) {
            return true;
        }
    }
    return false;
}

bool NameFoldsCase(const std::string& FileName) {
    const std::string folder = ExtractFilePath(FileName);
    const std::string name = ExtractFileName(FileName);
    const std::string twin = SwappedCaseName(name);
    // A name without letters to swap, such as "123", has no second spelling, and comparing the
    // file with itself below would wrongly report folding.
    if (twin == name) {
        return false;
    }
    struct stat file {};
    if (::stat(FileName.c_str(), &file) != 0) {
        // With no file to try the spellings on, the folder's own properties decide.
        return FolderFoldsCase(folder);
    }
    struct stat other {};
    if (::stat((folder + twin).c_str(), &other) != 0) {
        return false;
    }
    // Finding the twin isn't enough: a folder that tells case apart can hold both "a" and "A".
    // Only the same device and inode show that both spellings reach one file.
    return file.st_dev == other.st_dev && file.st_ino == other.st_ino;
}

} // namespace ravlo::io
