// SPDX-License-Identifier: MIT

#include "dialogs/ResultText.h"

#include "BufferWalk.h"

#include <algorithm>

namespace {

using ravlo::dialogs::lengthWithin;
using ravlo::dialogs::nameSpans;

// The length is passed explicitly, so a name cut off by the buffer's end decodes without a
// terminator behind it.
QString decode(const char* text, std::int64_t length) {
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

QString decode(const char16_t* text, std::int64_t length) {
    return QString::fromUtf16(text, static_cast<qsizetype>(length));
}

// A null buffer yields no spans, so the pointer arithmetic below runs only on a real buffer. The
// spans count characters of type Char, which is also the unit of that arithmetic.
template <typename Char> QStringList namesIn(const Char* buffer, std::int64_t size) {
    QStringList names;
    for (const auto& span : nameSpans(buffer, size)) {
        names << decode(buffer + span.offset, span.length);
    }
    return names;
}

} // namespace

QString textInBuffer(const char* buffer, std::int64_t size) {
    if (buffer == nullptr || size <= 0) {
        return {};
    }
    return decode(buffer, lengthWithin(buffer, size));
}

QStringList namesInBuffer(const char* buffer, std::int64_t size) {
    return namesIn(buffer, size);
}

QStringList namesInBuffer(const char16_t* buffer, std::int64_t size) {
    return namesIn(buffer, size);
}

// lastIndexOf gives -1 for a missing separator, so the larger index is the last separator of
// either kind, or -1 for none. In "/music/a\b.mp3" the indexes are 8 and 6, and the first 9
// characters are kept.
QString folderPartOf(const QString& name) {
    const qsizetype separator = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'));
    return separator < 0 ? QString{} : name.left(separator + 1);
}
