// SPDX-License-Identifier: MIT

#include "ComdlgRoute.h"

#include "DialogSession.h"

#include <QString>
#include <string>
#include <vector>

namespace {

// Bounded reads of the caller's texts: a name in lpstrFile never runs past
// nMaxFile, however the caller terminated it.
std::string fromUtf8(const char* text, std::size_t limit = std::string::npos) {
    if (text == nullptr) {
        return {};
    }
    std::size_t length = 0;
    // The limit is tested before the character is read, so a buffer filled to the brim without a
    // zero is left at its edge: "abcd" with limit 4 stops at length 4 and index 4 is not touched.
    while (length < limit && text[length] != '\0') {
        ++length;
    }
    return std::string(text, length);
}

// Limit and length count UTF-16 code units, so a character outside the basic plane uses up two of
// them.
std::string fromUtf16(const char16_t* text, std::size_t limit = std::string::npos) {
    if (text == nullptr) {
        return {};
    }
    std::size_t length = 0;
    while (length < limit && text[length] != u'\0') {
        ++length;
    }
    return QString::fromUtf16(text, static_cast<qsizetype>(length)).toStdString();
}

// The filter arrives either as comdlg32's zero-separated pairs ended by an
// empty string, or in the vertical-bar form with a single zero.
template <typename Char, typename Convert>
std::vector<TFilterItem> filterOf(const Char* filter, Convert convert) {
    if (filter == nullptr) {
        return {};
    }
    // Conversion stops at the first zero. That yields the whole text in the bar form, but just the
    // first label in the zero-separated form, so a bar in this first string decides which parser
    // runs.
    const std::string first = convert(filter, std::string::npos);
    if (first.find('|') != std::string::npos) {
        return ParseBarFilter(first);
    }
    std::vector<std::string> parts;
    const Char* part = filter;
    // For "Text\0*.txt\0\0" the loop collects "Text" and "*.txt"; stepping by length + 1 then
    // lands on the closing zero and ends it. An empty filter gives no parts.
    while (*part != Char(0)) {
        std::size_t length = 0;
        while (part[length] != Char(0)) {
            ++length;
        }
        parts.push_back(convert(part, length));
        part += length + 1;
    }
    return PairFilterParts(parts);
}

// The null test must come first, as the others read the record. The name buffer is both input and
// output, so a record without room in it is refused before a dialog appears.
template <typename Record> bool usableRecord(const Record* ofn) {
    return ofn != nullptr &&
           (ofn->lStructSize == sizeof(Record) || ofn->lStructSize == OPENFILENAME_SIZE_WIN32) &&
           ofn->lpstrFile != nullptr && ofn->nMaxFile > 0;
}

template <typename Record, typename Convert>
TDialogRequest requestOf(const Record& ofn, bool save, Convert convert) {
    // No DialogGUID is set here, so the calls of this route share one remembered folder.
    TDialogRequest request;
    request.Notify = false;
    request.ParentWindow = ofn.hwndOwner;
    TFileDialogSetup& setup = request.Setup;
    setup.Kind = save ? fdkSave : fdkOpen;
    setup.FileName = convert(ofn.lpstrFile, ofn.nMaxFile);
    setup.Filters = filterOf(ofn.lpstrFilter, convert);
    // comdlg32 counts filters from 1; 0 picks the first as well.
    setup.FilterIndex = ofn.nFilterIndex == 0 ? 0 : static_cast<int>(ofn.nFilterIndex) - 1;
    setup.InitialDir = convert(ofn.lpstrInitialDir, std::string::npos);
    setup.Title = convert(ofn.lpstrTitle, std::string::npos);
    setup.DefaultExt = convert(ofn.lpstrDefExt, std::string::npos);
    setup.MultiSelect = !save && (ofn.Flags & OFN_ALLOWMULTISELECT) != 0;
    setup.FileMustExist = (ofn.Flags & OFN_FILEMUSTEXIST) != 0;
    setup.OverwritePrompt = (ofn.Flags & OFN_OVERWRITEPROMPT) != 0;
    setup.ForceShowHidden = (ofn.Flags & OFN_FORCESHOWHIDDEN) != 0;
    return request;
}

template <typename Record, typename Convert, typename Write>
std::int32_t runRoute(Record* ofn, bool save, Convert convert, Write write) {
    if (!usableRecord(ofn)) {
        return 0;
    }
    // The session gets no results record, so the outcome is read back from the session itself,
    // which must stay alive while the reference to it is in use.
    TDialogSession session(requestOf(*ofn, save, convert), nullptr);
    if (!session.RunModal()) {
        return 0;
    }
    const TDialogOutcome& outcome = session.LastOutcome();
    const TComdlgWrite written = write(ofn->lpstrFile, ofn->nMaxFile, outcome.Names);
    // Names that do not fit fail the call even though the user confirmed; the offsets and the
    // filter index then keep the caller's values.
    if (!written.Written) {
        return 0;
    }
    ofn->nFileOffset = written.FileOffset;
    ofn->nFileExtension = written.FileExtension;
    // Back to counting from 1: the first filter, 0 in the outcome, is stored as 1. With no filters
    // the outcome holds -1 and the caller's field stays as it was.
    if (outcome.FilterIndex >= 0) {
        ofn->nFilterIndex = static_cast<std::uint32_t>(outcome.FilterIndex + 1);
    }
    return 1;
}

} // namespace

std::int32_t runComdlgA(OPENFILENAMEA* ofn, bool save) {
    return runRoute(
        ofn, save, [](const char* text, std::size_t limit) { return fromUtf8(text, limit); },
        writeNamesA);
}

std::int32_t runComdlgW(OPENFILENAMEW* ofn, bool save) {
    return runRoute(
        ofn, save, [](const char16_t* text, std::size_t limit) { return fromUtf16(text, limit); },
        writeNamesW);
}
