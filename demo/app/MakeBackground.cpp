// SPDX-License-Identifier: MIT
//
// Writes RavloDemo's background picture: an abstract pattern of overlapping
// colour waves, as a 24-bit BMP. Run by the build; the picture is not kept
// in the repository. Usage: MakeBackground <output.bmp>

#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>

namespace {

constexpr int Width = 640;
constexpr int Height = 480;
constexpr double Pi = 3.14159265358979323846;

std::uint8_t channel(double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// Three interfering wave fields mapped to a dusk palette, dark enough that
// the green and red waveform columns stand out over it.
std::uint32_t pixelAt(int x, int y) {
    const double u = static_cast<double>(x) / Width;
    const double v = static_cast<double>(y) / Height;
    const double a = std::sin(2 * Pi * (1.3 * u + 0.4 * std::sin(2 * Pi * v)));
    const double b = std::sin(2 * Pi * (1.7 * v + 0.5 * std::cos(2 * Pi * 0.8 * u)));
    const double dx = u - 0.62, dy = v - 0.38;
    const double c = std::cos(2 * Pi * 4.0 * std::sqrt(dx * dx + dy * dy));
    const double t = (a + b + c) / 3.0; // -1 .. 1
    const double red = 0.22 + 0.20 * std::sin(Pi * t + 0.3) + 0.18 * u;
    const double green = 0.12 + 0.10 * std::sin(Pi * t + 2.1) + 0.06 * v;
    const double blue = 0.40 + 0.25 * std::cos(Pi * t) - 0.10 * u;
    return (std::uint32_t{channel(red)} << 16) | (std::uint32_t{channel(green)} << 8) |
           channel(blue);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeBackground <output.bmp>\n");
        return 2;
    }
    try {
        TBitmap picture;
        picture.SetSize(Width, Height);
        for (int y = 0; y < Height; ++y) {
            std::uint32_t* row = picture.ScanLine(y);
            for (int x = 0; x < Width; ++x)
                row[x] = pixelAt(x, y);
        }
        picture.SaveToFile(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "MakeBackground: %s\n", error.what());
        return 1;
    }
    return 0;
}
