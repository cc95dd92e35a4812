// SPDX-License-Identifier: MIT

#pragma once

// The filter text of open and save dialogs: descriptions and patterns
// alternating, "Text files (*.txt)|*.txt|All files|*.*". Qt-free so the
// record-level code can parse it too.

#include <string>
#include <string_view>
#include <vector>

struct TFilterItem {
    std::string Description;
    std::string Patterns; // separated by ';', as the user wrote them

    bool operator==(const TFilterItem&) const = default;
};

// Splits the vertical-bar form. A trailing description without patterns is
// dropped, as the platform dialogs drop it.
std::vector<TFilterItem> ParseBarFilter(std::string_view text);

// Pairs up parts that already alternate description, patterns (the
// zero-separated comdlg32 form, once split).
std::vector<TFilterItem> PairFilterParts(const std::vector<std::string>& parts);

// The Qt name filter for one item: "Description (p1 p2)". The Windows
// catch-all "*.*" becomes "*", since Qt would demand a dot in the name.
std::string QtNameFilterOf(const TFilterItem& item);
