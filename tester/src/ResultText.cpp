/*
 * Turns zero-terminated text in fixed-size buffers into Qt strings, bounding each scan by the
 * given size before decoding, so a missing terminator ends the text at the buffer's end.
 */
#include "ResultText.h"

#include <algorithm>

namespace {

template <typename Char> std::int64_t LengthWithin(const Char* text, std::int64_t limit) {
    std::int64_t length = 0;
    while (length < limit && text[length] != Char(0)) {
        ++length;
    }
    return length;
}

QString Decode(const char* text, std::int64_t length) {
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

QString Decode(const char16_t* text, std::int64_t length) {
    return QString::fromUtf16(text, static_cast<qsizetype>(length));
}

template <typename Char> QStringList NamesIn(const Char* buffer, std::int64_t size) {
    QStringList names;
    if (buffer == nullptr) {
        return names;
    }
    std::int64_t at = 0;
    // The size test comes first: after an unterminated last name, at is size + 1 and must not be
    // read. With "a\0bc\0\0" and size 6, at goes 0, 2, 5 and the zero at 5 ends the list.
    while (at < size && buffer[at] != Char(0)) {
        const std::int64_t length = LengthWithin(buffer + at, size - at);
        names << Decode(buffer + at, length);
        at += length + 1;
    }
    return names;
}

} // namespace

QString TextInBuffer(const char* buffer, std::int64_t size) {
    if (buffer == nullptr || size <= 0) {
        return {};
    }
    return Decode(buffer, LengthWithin(buffer, size));
}

QStringList NamesInBuffer(const char* buffer, std::int64_t size) {
    return NamesIn(buffer, size);
}

QStringList NamesInBuffer(const char16_t* buffer, std::int64_t size) {
    return NamesIn(buffer, size);
}
