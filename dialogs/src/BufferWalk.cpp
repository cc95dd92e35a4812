// SPDX-License-Identifier: MIT

#include "BufferWalk.h"

namespace ravlo::dialogs {
namespace {

// The limit is tested before the character is read, so text[limit] is not touched, and a limit of
// zero or below gives 0 without a read.
template <typename Char> std::int64_t lengthIn(const Char* text, std::int64_t limit) {
    std::int64_t length = 0;
    while (length < limit && text[length] != Char(0)) {
        ++length;
    }
    return length;
}

template <typename Char> std::vector<NameSpan> spansIn(const Char* buffer, std::int64_t size) {
    std::vector<NameSpan> spans;
    if (buffer == nullptr) {
        return spans;
    }
    std::int64_t at = 0;
    // For the six characters "ab\0c\0\0" the walk records {0, 2} and {3, 1}, then stops at
    // position 5 on the empty name. A name cut off by the end leaves `at` at size + 1, which the
    // size test catches before the buffer is read.
    while (at < size && buffer[at] != Char(0)) {
        const std::int64_t length = lengthIn(buffer + at, size - at);
        spans.push_back({at, length});
        at += length + 1;
    }
    return spans;
}

} // namespace

// The null test belongs here because lengthIn reads through the pointer as soon as the limit is
// positive.
std::int64_t lengthWithin(const char* text, std::int64_t limit) {
    return text == nullptr ? 0 : lengthIn(text, limit);
}

std::int64_t lengthWithin(const char16_t* text, std::int64_t limit) {
    return text == nullptr ? 0 : lengthIn(text, limit);
}

std::vector<NameSpan> nameSpans(const char* buffer, std::int64_t size) {
    return spansIn(buffer, size);
}

std::vector<NameSpan> nameSpans(const char16_t* buffer, std::int64_t size) {
    return spansIn(buffer, size);
}

} // namespace ravlo::dialogs
