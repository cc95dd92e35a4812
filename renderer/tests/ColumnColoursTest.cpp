// SPDX-License-Identifier: MIT
//
// The colour runs of a column against the stipple painted pixel by pixel,
// on lengths up to those of the highest levels the programs offer.

#include "ColumnColours.h"

#include "platform/graphics/Bitmap32.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using ravlo::detail::ColumnColours;

TEST(ColumnColours, RunsGiveEveryPixelTheStippleColour) {
    const std::pair<TColor32, TColor32> colours[] = {{0xFF00FF00, 0xFFFF0000},
                                                     {0x80FF00FF, 0x4000FFFF}};
    // Short columns, the 577 x 313 example's 469, and columns of a 480-row
    // target at levels 16, 64, 256 and 1000.
    const int lengths[] = {1, 2, 3, 7, 100, 469, 1000, 9792, 39168, 156672, 612000};
    for (const auto& [left, right] : colours) {
        for (const int length : lengths) {
            SCOPED_TRACE(length);
            const ColumnColours runs(length, left, right);
            std::vector<TColor32> painted(static_cast<std::size_t>(length) + 1);
            TBitmap32 stipple;
            stipple.SetStipple({left, right});
            stipple.StippleStep = static_cast<float>(100.0 / (length / 0.0104));
            stipple.GetStippleColors(painted.data(), painted.size());
            ASSERT_LE(runs.Runs(), 300u); // a few hundred, whatever the length
            EXPECT_EQ(runs.Start(0), 0);
            for (int i = 0; i <= length; ++i) {
                ASSERT_EQ(runs.ColourAt(i), painted[static_cast<std::size_t>(i)]) << i;
            }
        }
    }
}

} // namespace
