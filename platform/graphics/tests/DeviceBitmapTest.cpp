// SPDX-License-Identifier: MIT

#include "Bmp.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/Png.h"
#include "platform/io/Streams.h"
#include "testsupport/ScratchDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Column and row go into separate bytes of the colour. In the 5 x 3 picture x * 40 reaches 160 and
// y * 30 reaches 60, so neither carries into the next byte and swapped rows or columns show up.
// Keep x at 6 or less and y at 8 or less for that to hold.
void paintTestPicture(TBitmap& b, int w, int h) {
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            b.Canvas().SetPixel(x, y, static_cast<TColor>(x * 40 + (y * 30 << 8) + (77 << 16)));
        }
    }
}

class TempDir : public ::testing::Test {
protected:
    ravlo::test::ScratchDir scratch{ravlo::test::ScratchPlace::systemTemp, "ravlo-gfx"};
    // Members are initialised in the order they are declared, so scratch has to stay above dir,
    // which takes its path from it.
    fs::path dir = scratch.path();
};

TEST(DeviceBitmap, BmpRoundTripKeepsPixelsAndFormat) {
    for (TPixelFormat format : {pf24bit, pf32bit}) {
        TBitmap a;
        a.SetPixelFormat(format);
        paintTestPicture(a, 5, 3); // odd width: 24-bit rows carry padding
        if (format == pf32bit) {
            // Only the 32-bit format has an alpha byte to keep. One word with alpha 0x40 shows
            // that the fourth byte travels through the file.
            a.ScanLine(1)[2] = 0x40112233;
        }
        TMemoryStream stream;
        a.SaveToStream(stream);
        // Rows are padded to a multiple of four bytes: 5 * 4 = 20 needs none, 5 * 3 = 15 becomes
        // 16. With the 14-byte file header and 40-byte info header the files are 54 + 60 = 114 and
        // 54 + 48 = 102 bytes.
        const std::int64_t rowBytes = format == pf32bit ? 20 : 16;
        EXPECT_EQ(stream.GetSize(), 54 + rowBytes * 3);
        stream.SetPosition(0);
        TBitmap b;
        b.LoadFromStream(stream);
        // The reader must consume the whole picture, the last row's padding included, and nothing
        // beyond it.
        EXPECT_EQ(stream.GetPosition(), stream.GetSize());
        ASSERT_EQ(b.Width(), 5);
        ASSERT_EQ(b.Height(), 3);
        EXPECT_EQ(b.PixelFormat(), format);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(b.ScanLine(y)[x], a.ScanLine(y)[x]) << x << "," << y;
            }
        }
    }
}

// One stream is read back by both bitmap classes, with a rewind before each read. The pixels that
// were not set are compared as well.
TEST(DeviceBitmap, Bitmap32BmpRoundTripKeepsAlpha) {
    TBitmap32 a(3, 2);
    a.SetPixel(0, 0, 0x00000000);
    a.SetPixel(1, 0, 0x80FF0000);
    a.SetPixel(2, 1, 0xFF00FF00);
    TMemoryStream stream;
    a.SaveToStream(stream);
    stream.SetPosition(0);
    TBitmap device;
    device.LoadFromStream(stream);
    EXPECT_EQ(device.PixelFormat(), pf32bit);
    EXPECT_EQ(device.ScanLine(0)[1], 0x80FF0000u);
    stream.SetPosition(0);
    TBitmap32 b;
    b.LoadFromStream(stream);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(b.Pixel(x, y), a.Pixel(x, y));
        }
    }
}

std::vector<std::uint8_t> validBmp() {
    const std::uint32_t px[4] = {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C};
    // Two 24-bit pixels take 6 bytes, padded to 8, so the file is 54 + 2 * 8 = 70 bytes. The
    // offsets used by the tests below rely on this layout.
    return ravlo::detail::EncodeBmp(2, 2, px, 24);
}

TEST(DeviceBitmap, MalformedBmpRaisesAndLeavesBitmapAlone) {
    struct Case {
        const char* what;
        // A plain function pointer, so the spoiling lambdas in the table can't capture anything.
        void (*spoil)(std::vector<std::uint8_t>&);
    };
    // Writes a 32-bit value low byte first, the byte order of BMP header fields.
    auto put32 = [](std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    };
    // A lambda can use a static variable without capturing it. With an ordinary local the table's
    // lambdas would need a capture and would no longer convert to the function pointer.
    static decltype(put32) set = put32;
    // Header offsets: 10 is where the pixels start, 14 the info header's length, 18 the width, 22
    // the height, 28 the bits per pixel and 30 the compression. Each entry spoils one thing in an
    // otherwise valid file; 0xFFFFFFF0 is -16 when read as a signed width.
    const Case cases[] = {
        {"bad magic", [](auto& f) { f[0] = 'X'; }},
        {"truncated pixels", [](auto& f) { f.resize(f.size() - 3); }},
        {"header only", [](auto& f) { f.resize(20); }},
        {"8 bits per pixel", [](auto& f) { f[28] = 8; }},
        {"RLE compressed", [](auto& f) { f[30] = 1; }},
        {"zero width", [](auto& f) { set(f, 18, 0); }},
        {"negative width", [](auto& f) { set(f, 18, 0xFFFFFFF0u); }},
        {"huge size", [](auto& f) { set(f, 18, 100000), set(f, 22, 100000); }},
        {"offset past end", [](auto& f) { set(f, 10, 0x7FFFFFFF); }},
        {"info header too long", [](auto& f) { set(f, 14, 5000); }},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes = validBmp();
        c.spoil(bytes);
        TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        stream.SetPosition(0);
        TBitmap device;
        // A recognisable earlier picture, so that a load which resizes or changes the format
        // before it has checked the file is caught.
        paintTestPicture(device, 3, 3);
        EXPECT_ANY_THROW(device.LoadFromStream(stream)) << c.what;
        EXPECT_EQ(device.Width(), 3) << c.what;
        EXPECT_EQ(device.PixelFormat(), pf24bit) << c.what;
        TBitmap32 b32(4, 4);
        // The failed load above may have moved the position, so the second reader needs its own
        // rewind to see the same bytes.
        stream.SetPosition(0);
        EXPECT_ANY_THROW(b32.LoadFromStream(stream)) << c.what;
        EXPECT_EQ(b32.Width(), 4) << c.what;
    }
}

TEST(DeviceBitmap, TopDownAndBitfieldFilesAreRead) {
    std::vector<std::uint8_t> f = validBmp();
    // Same picture stored top-down: negative height, rows swapped.
    std::vector<std::uint8_t> topDown = f;
    // The height is a signed field: -2 is 0xFFFFFFFE, stored as FE FF FF FF.
    const std::uint32_t h = static_cast<std::uint32_t>(-2);
    for (int i = 0; i < 4; ++i) {
        topDown[22 + i] = static_cast<std::uint8_t>(h >> (8 * i));
    }
    // A stored row is 8 bytes with its padding, and the pixels start at byte 54. Both copies read
    // from the untouched f, so the first can't spoil the source of the second.
    std::copy(f.begin() + 54 + 8, f.begin() + 54 + 16, topDown.begin() + 54);
    std::copy(f.begin() + 54, f.begin() + 54 + 8, topDown.begin() + 54 + 8);
    const auto a = ravlo::detail::DecodeBmp(f, 1 << 20);
    const auto b = ravlo::detail::DecodeBmp(topDown, 1 << 20);
    EXPECT_EQ(a.pixels, b.pixels);
    // Equal results could both be upside down, so the first and last pixels are also checked
    // against what validBmp encoded. The mask leaves out the top byte, which a 24-bit file doesn't
    // store.
    EXPECT_EQ(a.pixels[0] & 0xFFFFFF, 0x010203u);
    EXPECT_EQ(a.pixels[3] & 0xFFFFFF, 0x0A0B0Cu);
}

// A real peer: ffmpeg turns raw pixels into BMP of both depths for us to
// read, and reads the BMP files that both bitmaps write.
TEST_F(TempDir, BmpInteroperatesWithFfmpeg) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        // A missing ffmpeg fails the test rather than skipping it, and GTEST_FAIL returns at once.
        GTEST_FAIL() << "ffmpeg is not installed (scripts/install-deps installs it)";
    }
    const int w = 7, h = 5; // odd width: 24-bit rows are padded
    std::vector<std::uint32_t> raw(w * h);
    for (int i = 0; i < w * h; ++i) {
        // The largest i is 34, giving 238, 102 and 221, so no channel overflows into its neighbour
        // and every pixel is different.
        raw[i] = 0xFF000000u | (i * 7u << 16) | (i * 3u << 8) | (255u - i);
    }
    const fs::path rawFile = dir / "in.bgra";
    // The temporary stream closes at the end of the statement, so the data is on file before
    // ffmpeg opens it.
    std::ofstream(rawFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size() * 4));
    for (const char* pixFmt : {"bgr24", "bgra"}) {
        const fs::path bmp = dir / (std::string(pixFmt) + ".bmp");
        // Raw video has no header, so the size and byte order must be given here. The 7x5 repeats
        // w and h and has to change with them.
        const std::string cmd = "ffmpeg -nostdin -y -loglevel error -f rawvideo -pix_fmt bgra "
                                "-s 7x5 -i " +
                                rawFile.string() + " -frames:v 1 -pix_fmt " + pixFmt + " " +
                                bmp.string();
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        TBitmap device;
        device.LoadFromFile(bmp.string());
        ASSERT_EQ(device.Width(), w);
        ASSERT_EQ(device.Height(), h);
        TBitmap32 b32;
        b32.LoadFromFile(bmp.string());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = raw[y * w + x];
                // The canvas speaks TColor, so the raw word goes through WinColor first. TBitmap32
                // is compared as the whole word, which also requires alpha 0xFF from the 24-bit
                // file.
                EXPECT_EQ(device.Canvas().Pixel(x, y), WinColor(p)) << pixFmt;
                EXPECT_EQ(b32.Pixel(x, y), p) << pixFmt << " " << x << "," << y;
            }
        }
    }

    // And the other way: ffmpeg reads what both bitmaps write.
    TBitmap32 ours(w, h);
    TBitmap device;
    device.SetSize(w, h);
    for (int i = 0; i < w * h; ++i) {
        ours.Bits()[i] = raw[i] & 0x7FFFFFFF; // alpha 0x7F carries through 32 bits
        // The device bitmap keeps its default format, so its words carry no alpha; i / w is the
        // row and i % w the column.
        device.ScanLine(i / w)[i % w] = raw[i] & 0x00FFFFFF;
    }
    const fs::path bmp32 = dir / "ours32.bmp", bmp24 = dir / "ours24.bmp";
    {
        // The inner block ends the stream's life, which closes the file before ffmpeg reads it.
        TFileStream f(bmp32.string(), fmCreate);
        ours.SaveToStream(f);
    }
    device.SaveToFile(bmp24.string());
    for (const fs::path& bmp : {bmp32, bmp24}) {
        const fs::path back = dir / "back.bgra";
        const std::string cmd = "ffmpeg -nostdin -y -loglevel error -i " + bmp.string() +
                                " -f rawvideo -pix_fmt bgra " + back.string();
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream in(back, std::ios::binary);
        std::vector<std::uint32_t> got(w * h);
        in.read(reinterpret_cast<char*>(got.data()), std::streamsize(got.size() * 4));
        // A read short of the 7 * 5 * 4 = 140 bytes puts the stream in a failed state, so
        // truncated output stops here.
        ASSERT_TRUE(in) << bmp;
        for (int i = 0; i < w * h; ++i) {
            // ffmpeg reads uncompressed 32-bit files as BGR0 (the fourth
            // byte was once "reserved"), so only the colours are compared.
            EXPECT_EQ(got[i] & 0x00FFFFFF, raw[i] & 0x00FFFFFF) << bmp << " " << i;
        }
    }
}

TEST(DeviceBitmap, AssignToBitmap32Conversion) {
    struct Case {
        TPixelFormat format;
        bool transparent;
        TColor32 stored, expected;
    };
    const Case cases[] = {
        {pf24bit, false, 0x00123456, 0xFF123456}, // 24-bit: made opaque
        {pf32bit, false, 0x40123456, 0x40123456}, // 32-bit: alpha carries over
        {pf32bit, false, 0x00123456, 0x00123456},
        {pf24bit, true, 0x00ABCDEF, 0x00ABCDEF}, // the transparent colour: alpha 0
        {pf24bit, true, 0x00123456, 0xFF123456}, // any other colour: opaque
    };
    for (const auto& c : cases) {
        TBitmap device;
        device.SetPixelFormat(c.format);
        device.SetSize(2, 2);
        device.SetTransparent(c.transparent);
        // Fixing the colour matters: left automatic it would come from the bottom-left pixel,
        // which is not the one stored below, and the 0x00ABCDEF case would lose its meaning.
        device.SetTransparentColor(WinColor(0x00ABCDEF));
        device.ScanLine(0)[1] = c.stored;
        TBitmap32 b;
        b.Assign(device);
        ASSERT_EQ(b.Width(), 2);
        EXPECT_EQ(b.Pixel(1, 0), c.expected) << std::hex << c.stored;
    }
}

TEST(DeviceBitmap, TransparentColourDefaultsToBottomLeftPixel) {
    TBitmap b;
    paintTestPicture(b, 3, 3);
    EXPECT_EQ(b.TransparentMode(), tmAuto);
    // Bottom left is (0, 2), painted 0 + (60 << 8) + (77 << 16) = 0x4D3C00. Setting a colour
    // explicitly then switches the mode to fixed.
    EXPECT_EQ(b.TransparentColor(), b.Canvas().Pixel(0, 2));
    b.SetTransparentColor(clRed);
    EXPECT_EQ(b.TransparentMode(), tmFixed);
    EXPECT_EQ(b.TransparentColor(), clRed);
}

TEST(DeviceBitmap, PixelFormatChangeAndResize) {
    TBitmap b;
    b.SetPixelFormat(pf32bit);
    b.SetSize(2, 2);
    b.ScanLine(0)[0] = 0x80FFFFFF;
    // Going to 24 bits clears the alpha byte of pixels already there: 0x80FFFFFF becomes
    // 0x00FFFFFF.
    b.SetPixelFormat(pf24bit);
    EXPECT_EQ(b.ScanLine(0)[0], 0x00FFFFFFu);
    b.SetSize(3, 1); // keeps the top-left picture, new area black
    EXPECT_EQ(b.ScanLine(0)[0], 0x00FFFFFFu);
    EXPECT_EQ(b.ScanLine(0)[2], 0u);
    // The product is 2^32 pixels, which is 0 in 32-bit arithmetic, so the size limit has to be
    // tested in a wider type.
    EXPECT_THROW(b.SetSize(1 << 16, 1 << 16), std::length_error);
}

TEST(Canvas, FloodFillSurfaceAndBorder) {
    // A 6x4 black picture with a white wall in column 3.
    auto make = [] {
        auto b = std::make_unique<TBitmap>();
        b->SetSize(6, 4);
        for (int y = 0; y < 4; ++y) {
            b->Canvas().SetPixel(3, y, clWhite);
        }
        return b;
    };
    auto surface = make();
    surface->Canvas().Brush.Color = clRed;
    // fsSurface replaces the connected area of the given colour. From the corner it covers columns
    // 0 to 2, and the wall keeps it from the equally black columns 4 and 5.
    surface->Canvas().FloodFill(0, 0, clBlack, fsSurface);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const TColor expected = x < 3 ? clRed : (x == 3 ? clWhite : clBlack);
            EXPECT_EQ(surface->Canvas().Pixel(x, y), expected) << x << "," << y;
        }
    }
    auto border = make();
    border->Canvas().Brush.Color = clBlue;
    // With fsBorder the colour names where to stop, not what to replace. Starting at the bottom
    // right, the fill must climb to (4, 0) and leave the wall and the far side alone.
    border->Canvas().FloodFill(5, 3, clWhite, fsBorder);
    EXPECT_EQ(border->Canvas().Pixel(4, 0), clBlue);
    EXPECT_EQ(border->Canvas().Pixel(0, 0), clBlack);
    EXPECT_EQ(border->Canvas().Pixel(3, 0), clWhite);

    // The demo's case: a new (black) bitmap flood-filled at black with the
    // default white brush turns wholly white; filling with the colour the
    // area already has must end.
    TBitmap fresh;
    fresh.SetSize(50, 40);
    fresh.Canvas().FloodFill(0, 0, clBlack, fsSurface);
    EXPECT_EQ(fresh.Canvas().Pixel(49, 39), clWhite);
    fresh.Canvas().FloodFill(10, 10, clWhite, fsSurface);
    EXPECT_EQ(fresh.Canvas().Pixel(0, 0), clWhite);
}

TEST_F(TempDir, PngRoundTripAndErrors) {
    TBitmap32 a(4, 3);
    a.SetPixel(0, 0, 0xFF102030);
    a.SetPixel(3, 2, 0x80FFFFFF);
    const std::string file = (dir / "p.png").string();
    SaveBitmap32ToPng(a, file);
    TBitmap32 b;
    b.LoadFromFile(file); // told apart from BMP by its content
    ASSERT_EQ(b.Width(), 4);
    EXPECT_EQ(b.Pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(b.Pixel(3, 2), 0x80FFFFFFu);
    EXPECT_EQ(b.Pixel(1, 1), 0u);

    std::ofstream(dir / "junk.png") << "not a picture";
    // The 13 bytes are too few for a chunk header after the signature, so the chunk check passes
    // and libpng does the refusing. The target is resized only after a complete read, hence the
    // unchanged width.
    EXPECT_THROW(LoadBitmap32FromPng(b, (dir / "junk.png").string()), std::runtime_error);
    EXPECT_EQ(b.Width(), 4);
    // Saving doesn't create directories: opening the file fails before anything is written.
    EXPECT_THROW(SaveBitmap32ToPng(a, (dir / "missing" / "x.png").string()), std::runtime_error);
    EXPECT_THROW(b.LoadFromFile((dir / "none.bmp").string()), std::runtime_error);
}

// An opaque picture is written without its alpha channel, a picture with
// any translucent pixel with it; both come back pixel for pixel.
TEST_F(TempDir, PngColourTypeFollowsThePictureAndPixelsRoundTrip) {
    struct Case {
        const char* name;
        TColor32 corner; // pixel (0, 0); the rest are opaque
        // The signature takes 8 bytes, the chunk length and name 4 each, width and height 4 each
        // and the bit depth 1, which puts the colour type at 25.
        int colourType;  // byte 25 of the file: 2 RGB, 6 RGBA
    };
    // 0xFE is one step short of opaque. The writer ANDs all pixels together, so this single one
    // clears a bit of the combined alpha and selects RGBA.
    const Case cases[] = {{"opaque", 0xFF123456u, 2},
                          {"one translucent pixel", 0xFE123456u, 6},
                          {"one transparent pixel", 0x00000000u, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap32 a(37, 5);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 37; ++x) {
                // The sum can pass 24 bits: at (36, 4) it is 0x1BCF4EC. The bit carried out lands
                // where 0xFF000000 already has a one, so the pixel is still opaque, 0xFFBCF4EC.
                a.SetPixel(x, y, 0xFF000000u | static_cast<TColor32>(x * 0x070503 + y * 0x301020));
            }
        }
        a.SetPixel(0, 0, c.corner);
        const std::string file = (dir / (std::string(c.name) + ".png")).string();
        SaveBitmap32ToPng(a, file);
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GT(bytes.size(), 26u);
        EXPECT_EQ(bytes[25], c.colourType);
        TBitmap32 b;
        LoadBitmap32FromPng(b, file);
        ASSERT_EQ(b.Width(), 37);
        ASSERT_EQ(b.Height(), 5);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 37; ++x) {
                ASSERT_EQ(b.Pixel(x, y), a.Pixel(x, y)) << x << ", " << y;
            }
        }
        EXPECT_THROW(SaveBitmap32ToPng(a, (dir / "missing" / "x.png").string()),
                     std::runtime_error);
    }
}

// The PNG chunk checksum (CRC-32 of ISO 3309), for headers patched below.
std::uint32_t pngCrc(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied only for a one bit, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A small file whose header claims a picture far larger than its image data
// could unpack to is refused before the picture is allocated; so is one past
// the pixel limit.
TEST_F(TempDir, PngClaimingMoreThanItsDataIsRefused) {
    struct Case {
        std::uint32_t width, height;
        const char* message;
    };
    // For 16384 x 16384 a row unpacks to at least 1 + 2048 bytes, 33,570,816 in all; divided by
    // 1032 that needs a file of 32,529 bytes, far more than a one-pixel PNG has. The last case has
    // 2^32 pixels and meets the pixel limit, which is checked first.
    const Case cases[] = {
        {16384, 16384, "larger than its data can hold"},
        {999999, 200, "larger than its data can hold"},
        {65536, 65536, "too large"},
    };
    const std::string file = (dir / "claims.png").string();
    for (const Case& c : cases) {
        SaveBitmap32ToPng(TBitmap32(1, 1), file);
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        // The same path is written again below, so the reading stream is closed first.
        in.close();
        // Signature (8), IHDR length (4) and name (4), then width, height.
        auto* ihdr = reinterpret_cast<std::uint8_t*>(bytes.data()) + 12;
        // PNG numbers are stored high byte first: 16384 becomes 00 00 40 00. ihdr points at the
        // chunk's name, so width is at 4 and height at 8.
        for (int i = 0; i < 4; ++i) {
            ihdr[4 + i] = static_cast<std::uint8_t>(c.width >> (24 - 8 * i));
            ihdr[8 + i] = static_cast<std::uint8_t>(c.height >> (24 - 8 * i));
        }
        // The checksum covers the 4-byte name and 13 data bytes but not the length. Without a
        // matching one libpng would reject the header itself and the size checks would not be
        // reached.
        const std::uint32_t crc = pngCrc(ihdr, 17);
        for (int i = 0; i < 4; ++i) {
            ihdr[17 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        }
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        TBitmap32 b(2, 2);
        try {
            LoadBitmap32FromPng(b, file);
            ADD_FAILURE() << c.width << " x " << c.height << " loaded";
        } catch (const std::runtime_error& e) {
            // Both refusals throw the same type, so the message is what shows which check fired.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.width << " x " << c.height << ": " << e.what();
        }
        EXPECT_EQ(b.Width(), 2);
    }
}

// libpng allocates a chunk's claimed length before reading it: a chunk
// claiming nearly 2 GB in a file of a hundred bytes is refused first.
TEST_F(TempDir, PngChunkLongerThanTheFileIsRefused) {
    const std::string file = (dir / "long-chunk.png").string();
    SaveBitmap32ToPng(TBitmap32(1, 1), file);
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    // The chunk behind IHDR: signature (8) + IHDR (12 + 13 bytes).
    const std::size_t next = 8 + 12 + 13;
    ASSERT_GT(bytes.size(), next + 8);
    // Read high byte first this is a length of 1,950,701,684. Only the length field is
    // overwritten; the chunk's name and the file's size stay as they were.
    const char claim[4] = {0x74, 0x45, 0x58, 0x74};
    std::copy(claim, claim + 4, bytes.begin() + next);
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    TBitmap32 b(2, 2);
    try {
        LoadBitmap32FromPng(b, file);
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
        // This text comes from the loader's own check, so finding it shows that the file was
        // refused before libpng was given it.
        EXPECT_NE(std::string(e.what()).find("runs past the end"), std::string::npos) << e.what();
    }
    EXPECT_EQ(b.Width(), 2);
}

} // namespace
