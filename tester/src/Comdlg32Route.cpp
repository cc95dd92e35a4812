// SPDX-License-Identifier: MIT
//
// The comdlg32 route: the library's GetOpenFileName/GetSaveFileName entry
// points, with the records and buffers a Windows program would pass. The
// A records carry the 8-bit texts the library takes (UTF-8 here), the W
// records UTF-16, converted from and back to the window's own text.

#include "FormInputs.h"
#include "FormQDD.h"
#include "LibraryAccess.h"
#include "TesterBuffers.h"
#include "dialogs/ResultText.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <string>

namespace {

std::string encode(const QString& text, char) {
    return text.toStdString();
}

std::u16string encode(const QString& text, char16_t) {
    return text.toStdU16String();
}

template <typename Record, typename Char> struct TComdlgCall {
    using Function = std::int32_t (*)(Record*);

    // Fills the record and its two buffers, makes the call and reads the
    // outcome; the buffers end with this object on every path.
    TComdlgCall(const QString& fileName, const QString& filter, int maxFiles, int filterIndex,
                std::uint32_t flags)
        : file(static_cast<std::size_t>(maxFiles) * kNameRoom), filterText(encode(filter, Char{})),
          filterBuffer(filterText.size() + 1) {
        if (file.Data() == nullptr || filterBuffer.Data() == nullptr) {
            return;
        }
        // The initial name, cut short if it would not leave room for its zero.
        const std::basic_string<Char> initial = encode(fileName, Char{});
        std::copy_n(initial.begin(), std::min(initial.size(), file.Count() - 1), file.Data());
        std::copy(filterText.begin(), filterText.end(), filterBuffer.Data());
        record.lStructSize = OPENFILENAME_SIZE_WIN32;
        record.hwndOwner = 0;
        record.lpstrFile = file.Data();
        record.nMaxFile = static_cast<std::uint32_t>(file.Count());
        record.lpstrFilter = filterBuffer.Data();
        record.nFilterIndex = static_cast<std::uint32_t>(filterIndex);
        record.Flags = flags;
    }

    bool buffered() const { return file.Data() != nullptr && filterBuffer.Data() != nullptr; }

    Record record{};
    TTesterBuffer<Char> file;
    std::basic_string<Char> filterText;
    TTesterBuffer<Char> filterBuffer;
};

const char* entryName(bool wide, bool save) {
    if (save) {
        return wide ? "QuilletDialogs_GetSaveFileNameW" : "QuilletDialogs_GetSaveFileNameA";
    }
    return wide ? "QuilletDialogs_GetOpenFileNameW" : "QuilletDialogs_GetOpenFileNameA";
}

} // namespace

void TFormQDD::Button2Click() {
    runComdlg32(false, false);
}

void TFormQDD::Button4Click() {
    runComdlg32(true, false);
}

void TFormQDD::Button5Click() {
    runComdlg32(false, true);
}

void TFormQDD::Button6Click() {
    runComdlg32(true, true);
}

void TFormQDD::runComdlg32(bool wide, bool save) {
    const int maxFiles = StrToInt(Edit2->text());
    const int filterIndex = StrToInt(Edit4->text());
    if (const QString refusal = maxFilesRefusal(maxFiles); !refusal.isEmpty()) {
        addMemoLine(refusal);
        return;
    }
    const TLoadedEntry loaded = loadEntryPoint(entryName(wide, save));
    if (loaded.Entry == nullptr) {
        addMemoLine(loaded.Failure);
        return;
    }
    const std::uint32_t flags = !save && CheckBox1->isChecked() ? OFN_ALLOWMULTISELECT : 0;

    const auto run = [&](auto& call, auto function) {
        if (!call.buffered()) {
            addMemoLine(QStringLiteral("No memory for the file buffer; nothing was called."));
            return;
        }
        if (function(&call.record) == 0) {
            return;
        }
        const QStringList names = namesInBuffer(call.record.lpstrFile, call.record.nMaxFile);
        Edit1->setText(names.isEmpty() ? QString{} : names.front());
        Memo1->clear();
        for (const QString& name : names) {
            addMemoLine(name);
        }
        Edit4->setText(QString::number(call.record.nFilterIndex));
    };
    if (wide) {
        TComdlgCall<OPENFILENAMEW, char16_t> call(Edit1->text(), Edit3->text(), maxFiles,
                                                  filterIndex, flags);
        run(call, loaded.As<TQuilletDialogs_GetFileNameW>());
    } else {
        TComdlgCall<OPENFILENAMEA, char> call(Edit1->text(), Edit3->text(), maxFiles, filterIndex,
                                              flags);
        run(call, loaded.As<TQuilletDialogs_GetFileNameA>());
    }
}
