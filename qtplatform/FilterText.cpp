// SPDX-License-Identifier: MIT

#include "qtplatform/FilterText.h"

namespace {

// Splits dialog filter text into description and pattern pairs, and renders a pair as a Qt name
// filter. ParseBarFilter cuts at each bar and leaves the pairing to PairFilterParts.
// QtNameFilterOf uses trimmed to strip blanks and tabs around each pattern.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

std::vector<TFilterItem> PairFilterParts(const std::vector<std::string>& parts) {
    std::vector<TFilterItem> items;
    // Testing i + 1 drops an unpaired last part: three parts give one item.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        items.push_back({parts[i], parts[i + 1]});
    }
    return items;
}

std::vector<TFilterItem> ParseBarFilter(std::string_view text) {
    std::vector<std::string> parts;
    if (text.empty()) {
        return {};
    }
    std::size_t start = 0;
    while (true) {
        const auto bar = text.find('|', start);
        // Empty parts are kept, since skipping one would shift every later description and
        // pattern.
        parts.emplace_back(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) {
            break;
        }
        start = bar + 1;
    }
    return PairFilterParts(parts);
}

std::string QtNameFilterOf(const TFilterItem& item) {
    std::string patterns;
    std::string_view rest = item.Patterns;
    while (!rest.empty()) {
        const auto semicolon = rest.find(';');
        // " *.txt ; *.*;" becomes "*.txt *"; empty pieces add nothing.
        std::string_view pattern = trimmed(rest.substr(0, semicolon));
        rest =
            semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
        if (pattern.empty()) {
            continue;
        }
        if (pattern == "*.*") {
            pattern = "*";
        }
        if (!patterns.empty()) {
            patterns += ' ';
        }
        patterns += pattern;
    }
    // An item without usable patterns matches everything.
    if (patterns.empty()) {
        patterns.push_back('*');
    }
    std::string filter = item.Description;
    filter.append(" (").append(patterns).append(")");
    return filter;
}
