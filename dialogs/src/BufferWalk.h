// SPDX-License-Identifier: MIT

#pragma once

// Walking the texts a dialog library wrote into a caller's buffers, by
// position alone, never past the size the caller gave. Free of Qt, so the
// walk can be fuzzed on its own; ResultText decodes what it finds.

#include <cstdint>
#include <vector>

namespace ravlo::dialogs {

// A name inside a buffer: its first character and its length in
// characters, its terminator not counted.
struct NameSpan {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    bool operator==(const NameSpan&) const = default;
};

// Characters before the first zero among the first `limit` of `text`.
std::int64_t lengthWithin(const char* text, std::int64_t limit);
std::int64_t lengthWithin(const char16_t* text, std::int64_t limit);

// The names of a Files buffer of `size` characters: zero-terminated names
// up to the first empty one or the end of the buffer, whichever comes
// first; a last name the end cuts off counts up to the end. Nothing for a
// null buffer or a size below 1.
std::vector<NameSpan> nameSpans(const char* buffer, std::int64_t size);
std::vector<NameSpan> nameSpans(const char16_t* buffer, std::int64_t size);

} // namespace ravlo::dialogs
