// SPDX-License-Identifier: MIT

#pragma once

// The records, callback, message numbers and entry-point types that the
// dialog library (libQuilletDialogs.so) and its callers exchange, and the
// component's option and kind types. Free of Qt: the library's C interface
// is defined by this file alone.
//
// The records keep the field order and meaning of the library's Windows
// interface, with native pointer and handle widths: on 64-bit Linux they are
// larger than the 68-, 40- and 88-byte Win32 layouts (the static_asserts at
// the end give the sizes). Texts are zero-terminated UTF-8 (UTF-16 in the W
// records); a null text means empty. Window handles are Qt window ids.

#include "qtplatform/WindowTypes.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

// A set over an enumeration whose members are bit numbers, held in an integer
// of fixed width: bit n stands for member n.
template <typename Enum, typename Bits> class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<Enum> members) {
        for (Enum member : members) {
            bits_ = static_cast<Bits>(bits_ | BitOf(member));
        }
    }
    static constexpr TEnumSet FromBits(Bits bits) {
        TEnumSet set;
        set.bits_ = bits;
        return set;
    }

    constexpr Bits ToBits() const { return bits_; }
    constexpr bool Contains(Enum member) const { return (bits_ & BitOf(member)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr void Include(Enum member) { bits_ = static_cast<Bits>(bits_ | BitOf(member)); }
    constexpr void Exclude(Enum member) { bits_ = static_cast<Bits>(bits_ & ~BitOf(member)); }

    friend constexpr TEnumSet operator+(TEnumSet a, TEnumSet b) {
        return FromBits(static_cast<Bits>(a.bits_ | b.bits_));
    }
    friend constexpr TEnumSet operator-(TEnumSet a, TEnumSet b) {
        return FromBits(static_cast<Bits>(a.bits_ & ~b.bits_));
    }
    friend constexpr bool operator==(TEnumSet a, TEnumSet b) = default;

private:
    static constexpr Bits BitOf(Enum member) {
        return static_cast<Bits>(Bits{1} << static_cast<unsigned>(member));
    }
    Bits bits_ = 0;
};

enum class TQLDialogType : std::uint8_t {
    qldtOpenDialog = 0,
    qldtSaveDialog = 1,
    qldtFolderDialog = 2
};
using enum TQLDialogType;

// Members 0 to 21 are the platform open dialog's options in its order; the
// four after them are the dialog library's own.
enum class TOpenOption : std::uint8_t {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
    ofEnableIncludeNotify,
    ofEnableSizing,
    ofDontAddToRecent,
    ofForceShowHidden,
    ofNotModal,
    ofNoClose,
    ofIntegrate,
    ofStayOnTop,
};
using enum TOpenOption;
using TOpenOptions = TEnumSet<TOpenOption, std::uint32_t>;

enum class TOpenOptionEx : std::uint8_t { ofExNoPlacesBar };
using enum TOpenOptionEx;
using TOpenOptionsEx = TEnumSet<TOpenOptionEx, std::uint8_t>;

static_assert(TOpenOptions{ofAllowMultiSelect}.ToBits() == 0x40);
static_assert(TOpenOptions{ofNotModal}.ToBits() == 0x400000);
static_assert(TOpenOptions{ofNoClose}.ToBits() == 0x800000);
static_assert(TOpenOptions{ofIntegrate}.ToBits() == 0x1000000);
static_assert(TOpenOptions{ofStayOnTop}.ToBits() == 0x2000000);

// A GUID in its structure form (32-bit, 16-bit, 16-bit, 8 bytes).
struct TGUID {
    std::uint32_t D1 = 0;
    std::uint16_t D2 = 0;
    std::uint16_t D3 = 0;
    std::uint8_t D4[8] = {};

    bool operator==(const TGUID&) const = default;
};

// Messages the library passes to the host callback and posts to the host
// window (ParentWindow). Parameters:
//   QDM_RESULTS    callback: wParam = TOpenDialogResults* naming the call's
//                  buffers, just filled; posted: wParam = FileCount,
//                  lParam = FilterIndex (the pointer would not outlive the
//                  queue).
//   QDM_FREEMEM    callback: wParam = TOpenDialogResults* naming the buffers,
//                  which the library no longer touches; posted: 0, 0.
//   QDM_CLOSING    wParam = the dialog's window handle.
//   QDM_WINDOW_HANDLE  wParam = the dialog's window handle.
// The callback's window argument is ParentWindow. Modal calls never send
// QDM_FREEMEM: their buffers go back to the caller with the call's return.
constexpr UINT QDM_RESULTS = 0x802;
constexpr UINT QDM_FREEMEM = 0x804;
constexpr UINT QDM_CLOSING = 0x805;
constexpr UINT QDM_WINDOW_HANDLE = 0x806;

extern "C" {

// Window-procedure order: window, message, first and second parameter. The
// library ignores the return value. Called on the GUI thread.
using TDialogCallback = LRESULT (*)(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

struct TOpenDialogParams {
    const char* DefaultExt;
    const char* FileName;
    const char* Filter;       // descriptions and patterns alternating, separated by '|'
    std::int32_t FilterIndex; // zero-based
    std::int32_t Reserved;
    const char* InitialDir;
    std::uint32_t Options;   // TOpenOptions bits
    std::uint32_t OptionsEx; // low byte: TOpenOptionsEx bits
    const char* Title;
    HWND ParentWindow; // host of a non-modal or no-close dialog; with ofIntegrate its container
    TGUID DialogGUID;  // names the dialog's remembered settings
    TDialogCallback Callback;
    std::uint32_t DialogType;  // low byte: TQLDialogType
    std::int32_t AllowTIFFLZW; // 0 false, -1 true
};

struct TOpenDialogResults {
    std::int32_t Success; // nonzero when the user confirmed
    char* FileName;       // the chosen file or folder
    std::int64_t FileNameSize;
    std::int32_t FileCount;
    char* Files; // zero-terminated names, ended by an empty name
    std::int64_t FilesSize;
    std::int32_t FilterIndex; // zero-based
    std::int32_t Reserved;
};

// The comdlg32 record pair, in the platform's field order. The library reads
// lStructSize, hwndOwner, lpstrFilter (zero-separated pairs, or the
// vertical-bar form), nFilterIndex (one-based), lpstrFile/nMaxFile (in
// characters), lpstrInitialDir, lpstrTitle, Flags and lpstrDefExt, and writes
// lpstrFile, nFilterIndex, nFileOffset and nFileExtension.
struct OPENFILENAMEA {
    std::uint32_t lStructSize;
    HWND hwndOwner;
    void* hInstance;
    const char* lpstrFilter;
    char* lpstrCustomFilter;
    std::uint32_t nMaxCustFilter;
    std::uint32_t nFilterIndex;
    char* lpstrFile;
    std::uint32_t nMaxFile;
    char* lpstrFileTitle;
    std::uint32_t nMaxFileTitle;
    const char* lpstrInitialDir;
    const char* lpstrTitle;
    std::uint32_t Flags;
    std::uint16_t nFileOffset;
    std::uint16_t nFileExtension;
    const char* lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    const char* lpTemplateName;
    void* pvReserved;
    std::uint32_t dwReserved;
    std::uint32_t FlagsEx;
};

struct OPENFILENAMEW {
    std::uint32_t lStructSize;
    HWND hwndOwner;
    void* hInstance;
    const char16_t* lpstrFilter;
    char16_t* lpstrCustomFilter;
    std::uint32_t nMaxCustFilter;
    std::uint32_t nFilterIndex;
    char16_t* lpstrFile;
    std::uint32_t nMaxFile;
    char16_t* lpstrFileTitle;
    std::uint32_t nMaxFileTitle;
    const char16_t* lpstrInitialDir;
    const char16_t* lpstrTitle;
    std::uint32_t Flags;
    std::uint16_t nFileOffset;
    std::uint16_t nFileExtension;
    const char16_t* lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    const char16_t* lpTemplateName;
    void* pvReserved;
    std::uint32_t dwReserved;
    std::uint32_t FlagsEx;
};

// Entry-point types, resolved by name from the loaded library.
using TQuilletDialogs_OpenDialog = std::int32_t (*)(TOpenDialogParams params,
                                                    TOpenDialogResults* results);
using TQuilletDialogs_SettingsWindow = std::int32_t (*)();
using TQuilletDialogs_InitTOpenDialogResults = bool (*)(TOpenDialogResults* results,
                                                        std::int64_t maxFiles);
using TQuilletDialogs_FreeTOpenDialogResults = bool (*)(TOpenDialogResults* results);
// Zero a params record / release nothing: there so a binding finds them.
using TQuilletDialogs_InitTOpenDialogParams = bool (*)(TOpenDialogParams* params);
using TQuilletDialogs_FreeTOpenDialogParams = bool (*)(TOpenDialogParams* params);
using TQuilletDialogs_GetFileNameA = std::int32_t (*)(OPENFILENAMEA* ofn);
using TQuilletDialogs_GetFileNameW = std::int32_t (*)(OPENFILENAMEW* ofn);

} // extern "C"

// The comdlg32 size that Windows callers pass literally; the library takes it
// as well as sizeof, since both name this one native record.
constexpr std::uint32_t OPENFILENAME_SIZE_WIN32 = 88;
constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x2;
constexpr std::uint32_t OFN_ALLOWMULTISELECT = 0x200;
constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x1000;
constexpr std::uint32_t OFN_FORCESHOWHIDDEN = 0x10000000;

// Room the library's Init call gives each name.
constexpr std::int64_t QuilletDialogsNameSize = 7800;
// The most names one Init call makes room for: 32768 names of 7800 bytes
// are about 255 MB, far past any real selection.
constexpr std::int64_t QuilletDialogsMaxFiles = 32768;
inline constexpr char QuilletDialogsLibraryName[] = "libQuilletDialogs.so";

static_assert(std::is_standard_layout_v<TOpenDialogParams> &&
              std::is_trivially_copyable_v<TOpenDialogParams>);
static_assert(std::is_standard_layout_v<TOpenDialogResults>);
static_assert(sizeof(TGUID) == 16);
static_assert(sizeof(void*) != 8 || sizeof(TOpenDialogParams) == 96);
static_assert(sizeof(void*) != 8 || sizeof(TOpenDialogResults) == 56);
static_assert(sizeof(void*) != 8 || sizeof(OPENFILENAMEA) == 152);
static_assert(sizeof(OPENFILENAMEA) == sizeof(OPENFILENAMEW));
