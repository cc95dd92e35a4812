// SPDX-License-Identifier: MIT
//
// Pictures are written without an alpha channel when they have no
// transparency, and read back, by our reader and by a peer's, as they were.

#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/Png.h"
#include "testsupport/ScratchDir.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// PNG colour types in the header.
constexpr int kRgb = 2;
constexpr int kRgba = 6;

// A file that cannot be opened gives an empty vector, which the callers' size assertions then
// catch.
std::vector<std::uint8_t> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A waveform-like picture: flat runs, a stripe, colours changing by row.
TColor32 opaquePixel(int x, int y) {
    if (y == 5) {
        return 0xFFFFFFFF;
    }
    // The alpha is fixed at 0xFF and each channel wraps at 256. At x = 30, y = 10 red is 270 % 256
    // = 14, green is 230 and blue is (30 ^ 10) * 5 = 100, giving 0xFF0EE664.
    return 0xFF000000u | (x * 9u % 256) << 16 | (y * 23u % 256) << 8 | ((x ^ y) * 5u % 256);
}

TEST(PngWriter, WritesOpaquePicturesAsRgbAndKeepsTransparency) {
    struct Case {
        std::string what;
        int width, height;
        std::function<TColor32(int, int)> pixel;
        int colourType;
    };
    // The third case puts its single alpha of 0xFE in the last pixel, (36, 10), so a scan for
    // transparency that stops early fails it. In the fourth, alpha runs from 0 to 19 * 12 + 6 =
    // 234 and never reaches 255; at (0, 0) it is 0 over a non-zero colour, which must survive too.
    const Case cases[] = {
        {"opaque, odd width", 37, 11, opaquePixel, kRgb},
        {"one pixel", 1, 1, [](int, int) { return 0xFF102030u; }, kRgb},
        {"one pixel short of opaque", 37, 11,
         [](int x, int y) { return x == 36 && y == 10 ? 0xFE123456u : opaquePixel(x, y); }, kRgba},
        {"translucent throughout", 20, 7,
         [](int x, int y) { return static_cast<TColor32>(x * 12 + y) << 24 | 0x00FF8040u; }, kRgba},
        {"fully transparent", 9, 4, [](int, int) { return 0u; }, kRgba},
    };
    ravlo::test::ScratchDir scratch{ravlo::test::ScratchPlace::systemTemp, "ravlo-png"};
    const bool peer = std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
    EXPECT_TRUE(peer) << "ffmpeg is not installed (scripts/install-deps installs it)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap32 picture(c.width, c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                picture.SetPixel(x, y, c.pixel(x, y));
            }
        }
        const fs::path file = scratch.path() / "picture.png";
        SaveBitmap32ToPng(picture, file.string());
        const std::vector<std::uint8_t> bytes = bytesOf(file);
        // The PNG signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, CRC
        // 4), 33 together. Width and height fill bytes 16 to 23, so bit depth is at 24 and colour
        // type at 25.
        ASSERT_GT(bytes.size(), 33u);
        EXPECT_EQ(bytes[24], 8); // bits per channel
        EXPECT_EQ(bytes[25], c.colourType);

        TBitmap32 back;
        LoadBitmap32FromPng(back, file.string());
        ASSERT_EQ(back.Width(), c.width);
        ASSERT_EQ(back.Height(), c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                ASSERT_EQ(back.Pixel(x, y), picture.Pixel(x, y)) << x << "," << y;
            }
        }

        if (!peer) {
            continue;
        }
        const fs::path raw = scratch.path() / "peer.bgra";
        // Both file names are reused by every case, so -y is needed to overwrite the previous
        // output. In little-endian memory a 0xAARRGGBB pixel lies as B, G, R, A, hence bgra.
        const std::string cmd = "ffmpeg -nostdin -y -loglevel error -i " + file.string() +
                                " -f rawvideo -pix_fmt bgra " + raw.string();
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const std::vector<std::uint8_t> decoded = bytesOf(raw);
        // Checked first, as memcmp takes its length from the decoded data.
        ASSERT_EQ(decoded.size(), static_cast<std::size_t>(c.width) * c.height * 4);
        EXPECT_EQ(std::memcmp(decoded.data(), picture.Bits(), decoded.size()), 0);
    }
}

} // namespace
