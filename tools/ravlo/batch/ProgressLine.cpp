// SPDX-License-Identifier: MIT

#include "batch/ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace ravlo::cli {
namespace {

// Builds the text of a batch's progress line from a ProgressState, without printing it.
// FormatProgressLine puts the bar, counts, rate and time left first and gives the current file's
// name whatever columns remain. The name goes through PrintableName and is then cut into
// one-column cells, so shortening it never splits a character. characterBytes is the shared judge
// of what counts as valid UTF-8.
constexpr std::size_t kBarWidth = 20;

std::string bar(std::size_t done, std::size_t total) {
    // Done is capped at the total because the unsigned kBarWidth - filled would wrap otherwise.
    // The division rounds down, so 12 of 200 fills 1 cell of 20; an empty batch shows a full bar.
    const std::size_t filled = total == 0 ? kBarWidth : kBarWidth * std::min(done, total) / total;
    return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]";
}

// Bytes of the whole UTF-8 character starting at Text[At], or 0 when none
// starts there (a stray or cut-off byte, an overlong or surrogate form).
std::size_t characterBytes(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // Only the second byte's range depends on the lead byte: after 0xE0 it starts at 0xA0, which
    // shuts out overlong forms, and after 0xED it ends at 0x9F, which shuts out surrogates.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // Must come before the continuation bytes are read, as a name may end in the middle of a
    // character.
    if (at + length > text.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

std::string escaped(unsigned char c) {
    switch (c) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default: {
        char text[8];
        std::snprintf(text, sizeof text, "\\x%02x", c);
        return text;
    }
    }
}

// The printable name cut into what the terminal shows as one column each:
// a character, or one character of an escape.
std::vector<std::string> columnsOf(const std::string& name) {
    std::vector<std::string> cells;
    const std::string printable = PrintableName(name);
    for (std::size_t at = 0; at < printable.size();) {
        const std::size_t length = std::max<std::size_t>(characterBytes(printable, at), 1);
        cells.push_back(printable.substr(at, length));
        at += length;
    }
    return cells;
}

// Time left by the audio still to go, else by the files.
std::optional<double> secondsLeft(const ProgressState& state) {
    if (state.seconds <= 0)
        return std::nullopt;
    if (state.bytesTotal && *state.bytesTotal > 0 && state.bytesDone > 0) {
        // Returns without falling back to the file count; past this point the unsigned subtraction
        // below cannot wrap. With 30 of 120 bytes done in 10 seconds, 90 * 10 / 30 gives 30
        // seconds left.
        if (state.bytesDone >= *state.bytesTotal)
            return std::nullopt;
        return static_cast<double>(*state.bytesTotal - state.bytesDone) * state.seconds /
               static_cast<double>(state.bytesDone);
    }
    if (state.total && state.done > 0 && state.done < *state.total)
        return static_cast<double>(*state.total - state.done) * state.seconds /
               static_cast<double>(state.done);
    return std::nullopt;
}

} // namespace

std::string PrintableName(const std::string& name) {
    std::string out;
    for (std::size_t at = 0; at < name.size();) {
        const auto c = static_cast<unsigned char>(name[at]);
        const std::size_t length = characterBytes(name, at);
        // C1 controls (U+0080 to U+009F) act on terminals as C0 ones do.
        const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(name[at + 1]) < 0xA0;
        if (length == 0 || c < 0x20 || c == 0x7F || c1) {
            out += escaped(c);
            if (c1)
                out += escaped(static_cast<unsigned char>(name[at + 1]));
            // A C1 control takes both its bytes, already escaped above; a bad byte takes just
            // itself, so a valid character right after it is still recognised.
            at += c1 ? 2 : 1;
            continue;
        }
        out.append(name, at, length);
        at += length;
    }
    return out;
}

std::string FormatDuration(double seconds) {
    // Rounded before it is split, so 59.6 seconds becomes "1:00" and not "0:60".
    const long s = std::lround(std::max(0.0, seconds));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string FormatProgressLine(const ProgressState& state, std::size_t columns) {
    const double rate = state.seconds > 0 ? static_cast<double>(state.done) / state.seconds : 0.0;
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, "%.1f files/s", rate);
    std::string line;
    if (state.total) {
        line = bar(state.done, *state.total) + " " + std::to_string(state.done) + "/" +
               std::to_string(*state.total) + "  " + rateText;
        if (const auto left = secondsLeft(state))
            line += "  " + FormatDuration(*left) + " left";
    } else {
        line = std::to_string(state.done) + " done  " + rateText;
    }
    // All of the line so far is ASCII: a byte is a column.
    if (line.size() > columns)
        line.resize(columns);
    // The 2 is for the spaces before the name. The strict comparison leaves room for at least one
    // column, so the subtraction below cannot wrap.
    if (!state.current.empty() && line.size() + 2 < columns) {
        const std::size_t room = columns - line.size() - 2;
        std::vector<std::string> cells = columnsOf(state.current);
        std::string name;
        if (cells.size() <= room) {
            for (const auto& cell : cells)
                name += cell;
        } else if (room > 3) {
            // With 10 columns for 15 cells, the dots take 3 and the last 7 cells follow. With 3
            // columns or fewer, a name that does not fit is left out.
            name = "...";
            for (std::size_t i = cells.size() - (room - 3); i < cells.size(); ++i)
                name += cells[i];
        }
        if (!name.empty())
            line += "  " + name;
    }
    return line;
}

} // namespace ravlo::cli
