// SPDX-License-Identifier: MIT

#pragma once

// Reading the texts a dialog library wrote into a caller's buffers, never
// past the sizes the caller gave, and the folder part of a name it returned.
// The component and the tester read the library's answers the same way.

#include <QString>
#include <QStringList>
#include <cstdint>

// The zero-terminated text at the start of the buffer.
QString textInBuffer(const char* buffer, std::int64_t size);

// The names of a Files buffer: zero-terminated names up to the first empty
// one. Each name is stepped over by its bytes in the buffer: bytes that are
// not UTF-8 (from a foreign library) decode to replacement characters whose
// encoding is longer, which would land the walk inside the next name.
QStringList namesInBuffer(const char* buffer, std::int64_t size);

// The same for a buffer of two-byte characters; size counts characters.
QStringList namesInBuffer(const char16_t* buffer, std::int64_t size);

// The part of a name up to and including its last separator, empty when it
// has none. The separator is a slash or a backslash: names come back from
// the library with slashes, and a user may type either.
QString folderPartOf(const QString& name);
