#include "WaveformPicture.h"

#include "Drawing.h"

#include <algorithm>

namespace ravlo::detail {
namespace {

constexpr TColor32 kCentreLine = 0xFFFFFFFF;     // opaque white under the columns
constexpr TColor32 kCentreLineOver = 0x55FFFFFF; // white at alpha 0x55 over them
// Level 200 reaches half the height; higher levels are clipped.
constexpr double kLevelsPerHeight = 400.0;

} // namespace

WaveformPicture::WaveformPicture(const TSampleCache& cache, int width, int height,
                                 const TSamplePictureOptions& options)
    : width_(width), height_(height), mid_(height / 2), left_(options.LeftColor),
      right_(options.RightColor),
      emptyMid_(PremultipliedPixel(BlendOver(kCentreLineOver, kCentreLine))) {
    const double vScale = height / kLevelsPerHeight;
    const double step = static_cast<double>(cache.size()) / width / 2;
    addColumn(0, 0, 0);
    int x = 1;
    // At high levels many neighbouring columns read one pair: its levels
    // are scaled once.
    std::size_t previous = cache.size();
    int up = 0;
    int down = 0;
    for (; x <= width - 2; ++x) {
        const auto p = static_cast<std::size_t>(x * step);
        if (2 * p + 1 >= cache.size()) {
            break;
        }
        if (p != previous) {
            previous = p;
            up = RoundHalfToEven(cache[2 * p] * vScale);
            down = RoundHalfToEven(cache[2 * p + 1] * vScale);
        }
        addColumn(x, up, down);
    }
    lastColumn_ = x - 1;
    if (x < width) {
        addColumn(x, 0, 0); // the rest stays empty but for the centre line
    }
}

void WaveformPicture::addColumn(int x, int up, int down) {
    if (!bars_.empty() && bars_.back().up == up && bars_.back().down == down) {
        return;
    }
    Bar bar{x, up, down, -1, TPixel4{0, 0, 0, 0}};
    if (up + down != 0) {
        const int length = up + down;
        auto [it, added] = byLength_.try_emplace(length, static_cast<int>(colours_.size()));
        if (added) {
            colours_.emplace_back(length, left_, right_);
        }
        bar.runs = it->second;
        // The column over the opaque centre line, then the translucent line
        // over both.
        const TColor32 own = colours_[static_cast<std::size_t>(bar.runs)].ColourAt(up);
        const TColor32 mid = BlendOver(kCentreLineOver, BlendOver(own, kCentreLine));
        bar.midDelta = PremultipliedPixel(mid) - PremultipliedPixel(own);
    }
    bars_.push_back(bar);
}

} // namespace ravlo::detail
