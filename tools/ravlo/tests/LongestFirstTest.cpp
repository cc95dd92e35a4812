// The order in which a batch hands its found files to the workers: the
// largest first, equals in the walk's order, and a window of one keeping
// the walk's order whatever the sizes.

#include "batch/LongestFirst.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ravlo::cli::InputItem;
using ravlo::cli::LongestFirst;

struct OrderCase {
    const char* name;
    std::size_t window;
    std::vector<std::uintmax_t> found; // sizes, in the walk's order
    // Handed over after each file is found while the window is full, then
    // the rest: file indices.
    std::vector<int> handed;
};

std::vector<int> handOver(const OrderCase& c) {
    LongestFirst order(c.window);
    std::vector<int> handed;
    for (std::size_t i = 0; i < c.found.size(); ++i) {
        if (order.full()) {
            handed.push_back(std::stoi(order.largest().path));
            order.dropLargest();
        }
        InputItem item;
        item.path = std::to_string(i);
        item.bytes = c.found[i];
        order.add(std::move(item));
    }
    while (!order.empty()) {
        handed.push_back(std::stoi(order.largest().path));
        order.dropLargest();
    }
    return handed;
}

class HandOver : public ::testing::TestWithParam<OrderCase> {};

TEST_P(HandOver, LargestFirstWithinTheWindow) {
    EXPECT_EQ(handOver(GetParam()), GetParam().handed);
}

const OrderCase kCases[] = {
    {"LongLastGoesFirst", 8, {10, 10, 10, 900}, {3, 0, 1, 2}},
    {"EqualsKeepTheWalksOrder", 8, {5, 7, 5, 7, 5}, {1, 3, 0, 2, 4}},
    {"WindowOfOneKeepsTheWalksOrder", 1, {1, 900, 2, 800}, {0, 1, 2, 3}},
    {"ZeroIsOne", 0, {1, 900}, {0, 1}},
    // Full after two: the larger of each pair seen goes, the window moves on.
    {"WindowByWindow", 2, {1, 2, 9, 3, 4}, {1, 2, 3, 4, 0}},
    {"Empty", 4, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Windows, HandOver, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
