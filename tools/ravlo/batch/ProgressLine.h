#pragma once

// The one-line progress bar a batch render redraws on a terminal:
// "[#####-----] 12/200  3.4 files/s  0:52 left  Artist/Album/song.flac".

#include <cstddef>
#include <optional>
#include <string>

namespace ravlo::cli {

struct ProgressState {
    std::size_t done = 0;
    std::optional<std::size_t> total; // unknown for a list read from standard input
    double seconds = 0.0;             // since the batch started
    std::string current;              // the file most recently started
};

// The line, at most Columns characters wide (the current file's name is
// shortened from the left, where the least telling part is).
std::string FormatProgressLine(const ProgressState& state, std::size_t columns);

// "1:05" or "1:02:03".
std::string FormatDuration(double seconds);

} // namespace ravlo::cli
