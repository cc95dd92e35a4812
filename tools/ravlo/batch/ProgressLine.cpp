#include "batch/ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ravlo::cli {
namespace {

constexpr std::size_t kBarWidth = 20;

std::string bar(std::size_t done, std::size_t total) {
    const std::size_t filled = total == 0 ? kBarWidth : kBarWidth * std::min(done, total) / total;
    return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]";
}

} // namespace

std::string FormatDuration(double seconds) {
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
        if (rate > 0 && state.done < *state.total)
            line += "  " + FormatDuration(static_cast<double>(*state.total - state.done) / rate) +
                    " left";
    } else {
        line = std::to_string(state.done) + " done  " + rateText;
    }
    if (!state.current.empty() && line.size() + 2 < columns) {
        const std::size_t room = columns - line.size() - 2;
        std::string name = state.current;
        if (name.size() > room)
            name = room > 3 ? "..." + name.substr(name.size() - (room - 3)) : std::string();
        if (!name.empty())
            line += "  " + name;
    }
    if (line.size() > columns)
        line.resize(columns);
    return line;
}

} // namespace ravlo::cli
