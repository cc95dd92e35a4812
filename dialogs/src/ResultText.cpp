#include "dialogs/ResultText.h"

#include <algorithm>

namespace {

template <typename Char> std::int64_t lengthWithin(const Char* text, std::int64_t limit) {
    std::int64_t length = 0;
    while (length < limit && text[length] != Char(0)) {
        ++length;
    }
    return length;
}

QString decode(const char* text, std::int64_t length) {
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

QString decode(const char16_t* text, std::int64_t length) {
    return QString::fromUtf16(text, static_cast<qsizetype>(length));
}

template <typename Char> QStringList namesIn(const Char* buffer, std::int64_t size) {
    QStringList names;
    if (buffer == nullptr) {
        return names;
    }
    std::int64_t at = 0;
    while (at < size && buffer[at] != Char(0)) {
        const std::int64_t length = lengthWithin(buffer + at, size - at);
        names << decode(buffer + at, length);
        at += length + 1;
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

QString folderPartOf(const QString& name) {
    const qsizetype separator = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'));
    return separator < 0 ? QString{} : name.left(separator + 1);
}
