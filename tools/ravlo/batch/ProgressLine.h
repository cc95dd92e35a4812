// SPDX-License-Identifier: MIT

#pragma once

// The one-line progress bar a batch render redraws on a terminal:
// "[#####-----] 12/200  3.4 files/s  0:52 left  Artist/Album/song.flac".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ravlo::cli {

struct ProgressState {
    std::size_t done = 0;
    std::optional<std::size_t> total; // unknown for a list read from standard input
    // The audio behind them, in file bytes: the time left goes by these,
    // since one long file takes as long as many short ones.
    std::uintmax_t bytesDone = 0;
    std::optional<std::uintmax_t> bytesTotal;
    double seconds = 0.0; // since the batch started
    std::string current;  // the file most recently started
};

// The line, at most Columns characters wide (the current file's name is
// shortened from the left, where the least telling part is, and never
// inside a character).
std::string FormatProgressLine(const ProgressState& state, std::size_t columns);

// Name as a terminal may show it: control characters, and bytes that are
// no UTF-8, written as escapes ("\n", "\x1b") instead of acting on the
// terminal.
std::string PrintableName(const std::string& name);

// "1:05" or "1:02:03".
std::string FormatDuration(double seconds);

} // namespace ravlo::cli
