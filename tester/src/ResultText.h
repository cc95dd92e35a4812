#pragma once

// Reading the texts the library wrote into the tester's buffers, never past
// the sizes the tester gave.

#include <QString>
#include <QStringList>
#include <cstdint>

// The zero-terminated text at the start of the buffer.
QString TextInBuffer(const char* buffer, std::int64_t size);

// Zero-terminated names up to the first empty one.
QStringList NamesInBuffer(const char* buffer, std::int64_t size);

// The same for a buffer of two-byte characters; size counts characters.
QStringList NamesInBuffer(const char16_t* buffer, std::int64_t size);
