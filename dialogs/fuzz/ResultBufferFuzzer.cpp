// SPDX-License-Identifier: MIT
//
// Fuzz target: the walk over a Files buffer another library filled. The
// input is the buffer; its first two bytes give the size the caller
// declares, never more than the bytes there are. The walk is run over a
// copy of exactly that size, so reading one character too far is an
// AddressSanitizer report, as narrow text and as two-byte characters, and
// its answer is checked against what the buffer's layout allows.

#include "BufferWalk.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using ravlo::dialogs::NameSpan;

// The names must tile the buffer from its start: each non-empty, free of
// zeros, ended by a zero or the buffer's end, the next one right behind
// that zero; the walk stops at an empty name or at the end.
template <typename Char>
void checkSpans(const Char* buffer, std::int64_t size, const std::vector<NameSpan>& spans) {
    std::int64_t at = 0;
    for (const NameSpan& span : spans) {
        if (span.offset != at || span.length <= 0 || span.offset + span.length > size) {
            std::abort();
        }
        for (std::int64_t i = span.offset; i < span.offset + span.length; ++i) {
            if (buffer[i] == Char(0)) {
                std::abort();
            }
        }
        at = span.offset + span.length;
        if (at < size && buffer[at] != Char(0)) {
            std::abort();
        }
        ++at;
    }
    if (at < size && buffer[at] != Char(0)) {
        std::abort(); // a name the walk skipped
    }
    if (ravlo::dialogs::lengthWithin(buffer, size) != (spans.empty() ? 0 : spans.front().length)) {
        std::abort(); // the first text is the first name
    }
}

template <typename Char> void walk(const std::uint8_t* bytes, std::int64_t count) {
    // Heap memory of exactly `count` characters, so ASan sees any overrun.
    const auto buffer = std::make_unique<Char[]>(static_cast<std::size_t>(count));
    std::memcpy(buffer.get(), bytes, static_cast<std::size_t>(count) * sizeof(Char));
    checkSpans(buffer.get(), count, ravlo::dialogs::nameSpans(buffer.get(), count));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::int64_t available = static_cast<std::int64_t>(size - 2);
    const std::int64_t declared = std::int64_t{data[0]} | (std::int64_t{data[1]} << 8);
    const std::int64_t count = declared < available ? declared : available;
    walk<char>(data + 2, count);
    walk<char16_t>(data + 2, count / 2);
    // A size of zero or below reads nothing, whatever the buffer holds.
    if (!ravlo::dialogs::nameSpans(reinterpret_cast<const char*>(data), 0).empty() ||
        !ravlo::dialogs::nameSpans(reinterpret_cast<const char*>(data), -declared - 1).empty() ||
        !ravlo::dialogs::nameSpans(static_cast<const char*>(nullptr), declared).empty()) {
        std::abort();
    }
    return 0;
}
