// SPDX-License-Identifier: MIT
//
// How a batch schedules its files: the order in which it hands them to the
// workers (the largest first, equals in the walk's order, a window of one
// keeping the walk's order whatever the sizes), and the extraction workers
// each file starts with.

#include "batch/LongestFirst.h"

#include "batch/ExtractionShare.h"

#include <gtest/gtest.h>
#include <optional>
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

struct ShareCase {
    const char* name;
    std::optional<std::size_t> left; // files not yet taken, once all are found
    std::size_t jobs;
    std::uintmax_t bytes, unstarted; // unstarted 0: not known
    unsigned share;
};

class Share : public ::testing::TestWithParam<ShareCase> {};

TEST_P(Share, WorkersAFileStartsWith) {
    const ShareCase& c = GetParam();
    EXPECT_EQ(ravlo::cli::ExtractionShare(c.left, c.jobs, c.bytes, c.unstarted), c.share);
}

const ShareCase kShares[] = {
    {"WhileWalkingOne", std::nullopt, 8, 100, 0, 1},
    {"ManyLeftOne", 20, 8, 100, 0, 1},
    {"LastFileAll", 0, 8, 100, 0, 8},
    {"ThreeLeftShareOut", 3, 8, 100, 0, 2},
    // The hour among 200 ten-second files: 86 of 118 MB.
    {"LongAmongShortMost", 200, 8, 86, 118, 6},
    {"ShortAmongMany", 200, 8, 1, 118, 1},
    {"EqualsOne", 7, 8, 10, 80, 1},
    {"AloneAll", std::nullopt, 8, 50, 50, 8},
    {"CountRacedBelowTheFileAll", 3, 8, 50, 10, 8},
    {"OneJob", 0, 1, 50, 50, 1},
    {"EmptyFileOne", 20, 8, 0, 100, 1},
};

INSTANTIATE_TEST_SUITE_P(Batches, Share, ::testing::ValuesIn(kShares),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
