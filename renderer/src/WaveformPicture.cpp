// SPDX-License-Identifier: MIT

#include "WaveformPicture.h"

#include "Drawing.h"
#include "platform/graphics/Bitmap32.h"

#include <algorithm>

namespace ravlo::detail {
namespace {

constexpr TColor32 kCentreLine = 0xFFFFFFFF;     // opaque white under the columns
constexpr TColor32 kCentreLineOver = 0x55FFFFFF; // white at alpha 0x55 over them
// Level 200 reaches half the height; higher levels are clipped.
constexpr double kLevelsPerHeight = 400.0;
// The stipple step of a column spreads the gradient over 1.04 of its length.
constexpr double kGradientSpread = 0.0104;

} // namespace

WaveformPicture::WaveformPicture(const TSampleCache& cache, int width, int height,
                                 const TSamplePictureOptions& options, PictureStorage& storage)
    : width_(width), height_(height), mid_(height / 2), left_(options.LeftColor),
      right_(options.RightColor),
      emptyMid_(PremultipliedPixel(BlendOver(kCentreLineOver, kCentreLine))) {
    const double vScale = height / kLevelsPerHeight;
    const double step = static_cast<double>(cache.size()) / width / 2;
    // Room for as many bars as there can be (a column each, at most a pair
    // each, the two empty ends): reserved, not written, so only the bars
    // made take memory, and a long recording's hundreds of thousands are
    // not copied over and over as they grow, twice the memory at each copy.
    const std::size_t mostBars = std::min(static_cast<std::size_t>(width), cache.size() / 2 + 2);
    bars_.reserve(mostBars);
    kindOf_.reserve(mostBars);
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
    describeColumns(storage);
}

void WaveformPicture::addColumn(int x, int up, int down) {
    if (!bars_.empty() && bars_.back().up == up && bars_.back().down == down) {
        return;
    }
    Bar bar{x, up, down, -1};
    if (up + down != 0) {
        auto [it, added] = byLength_.try_emplace(up + down, static_cast<int>(lengths_.size()));
        if (added) {
            lengths_.push_back(up + down);
        }
        bar.runs = it->second;
    }
    const std::uint64_t levels =
        (std::uint64_t{static_cast<std::uint32_t>(up)} << 32) | static_cast<std::uint32_t>(down);
    auto [kind, added] = byLevels_.try_emplace(levels, static_cast<int>(kindBars_.size()));
    if (added) {
        kindBars_.push_back(bars_.size());
    }
    kindOf_.push_back(kind->second);
    bars_.push_back(bar);
}

void WaveformPicture::describeColumns(PictureStorage& storage) {
    std::size_t pixels = 0;
    TColor32* pixelColours = nullptr; // the pixels unpremultiplied
    for (const int length : lengths_) {
        pixels += static_cast<std::size_t>(length) + 1;
    }
    if (pixels <= kPixelTableBytes / sizeof(TPixel4)) {
        // The bitmap's own stipple, pixel by pixel, as a column is drawn.
        thread_local TBitmap32 stipple;
        stipple.SetStipple({left_, right_});
        if (storage.pixels.size() < pixels) {
            storage.pixels.resize(pixels); // every one used is written below
            storage.colours.resize(pixels);
        }
        TPixel4* table = storage.pixels.data();
        pixels_ = table;
        pixelColours = storage.colours.data();
        pixelsAt_.reserve(lengths_.size());
        std::size_t at = 0;
        for (const int length : lengths_) {
            pixelsAt_.push_back(at);
            stipple.StippleStep = static_cast<float>(100.0 / (length / kGradientSpread));
            stipple.StippleCounter = 0.0f;
            TColor32* colours = &pixelColours[at];
            stipple.GetStippleColors(colours, static_cast<std::size_t>(length) + 1);
            // Every pixel converted, without asking whether it repeats the
            // last one: the colour changes every pixel or two, and a branch
            // that guesses wrong that often costs more than the conversion.
            TPixel4* out = table + at;
            for (int i = 0; i <= length; ++i) {
                out[i] = PremultipliedPixel(colours[i]);
            }
            at += static_cast<std::size_t>(length) + 1;
        }
    } else {
        colours_.reserve(lengths_.size());
        for (const int length : lengths_) {
            colours_.emplace_back(length, left_, right_);
        }
    }
    kindMid_.assign(kindBars_.size(), TPixel4{0, 0, 0, 0});
    for (std::size_t k = 0; k < kindBars_.size(); ++k) {
        const Bar& bar = bars_[kindBars_[k]];
        if (bar.runs >= 0) {
            // The column over the opaque centre line, then the translucent
            // line over both.
            const auto l = static_cast<std::size_t>(bar.runs);
            const TColor32 own =
                pixelsAt_.empty() ? colours_[l].ColourAt(bar.up)
                                  : pixelColours[pixelsAt_[l] + static_cast<std::size_t>(bar.up)];
            const TColor32 mid = BlendOver(kCentreLineOver, BlendOver(own, kCentreLine));
            kindMid_[k] = PremultipliedPixel(mid) - PremultipliedPixel(own);
        }
    }
}

} // namespace ravlo::detail
