// SPDX-License-Identifier: MIT

#include "commands/PictureSettings.h"

#include "helpermorvane/HelperMorvane.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/Resamplers.h"

#include <cmath>
#include <memory>

namespace ravlo::cli {

// Turns the command line's picture settings into renderer options and a starting bitmap, and draws
// on that bitmap. PrepareTarget comes first, because the bitmap it fills gives the drawing its
// size and the narrowness test its width. DrawPicture then draws straight on the 32-bit bitmap or
// takes the way through a 24-bit one, which copies the pixels out, draws, and copies them back on
// success.
TSamplePictureOptions MakePictureOptions(const PictureArgs& args) {
    TSamplePictureOptions options;
    options.LeftColor = HexToColor32(args.left);
    options.RightColor = HexToColor32(args.right);
    options.BackgroundColor = clBlack32;
    options.AntialiasingLevel = args.aa;
    options.StoreInTag = args.storeInTag;
    options.UseThumbDatabase = args.useThumbDatabase;
    options.StoreInThumbDatabase = args.storeInThumbDatabase;
    options.ThumbDatabaseFile = args.thumbDatabase;
    return options;
}

void PrepareTarget(const PictureArgs& args, TBitmap32& target) {
    if (args.base.empty()) {
        target.SetSize(args.width, args.height);
        target.Clear(clBlack32);
        return;
    }
    if (!args.sizeGiven) {
        // Read straight into the target: a start picture may be a gigabyte.
        target.LoadFromFile(args.base);
        return;
    }
    TBitmap32 base;
    base.LoadFromFile(args.base);
    target.SetSize(args.width, args.height);
    // The resampler is set on the source of the stretch, and before Draw uses it.
    base.SetResampler(std::make_unique<TKernelResampler>());
    target.Draw(target.BoundsRect(), base.BoundsRect(), base);
}

bool TooNarrowForAColumn(const PictureArgs& args, const TBitmap32& start) {
    // A level below 1 counts as 1, and the product is cut to whole pixels: width 2 at 1.4 gives
    // 2.8, so 2 and too narrow, while at 1.5 it gives 3 and passes.
    const double factor = args.aa >= 1.0 ? args.aa : 1.0;
    return std::trunc(start.Width() * factor) < 3;
}

bool DrawThroughDeviceBitmap(TBitmap32& picture, const std::function<bool(TBitmap&)>& draw) {
    TBitmap device;
    device.SetPixelFormat(pf24bit);
    device.SetSize(picture.Width(), picture.Height());
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            // The mask drops the alpha byte: 0xFF102030 is stored as 0x00102030.
            device.ScanLine(y)[x] = picture.Pixel(x, y) & 0x00FFFFFF;
        }
    }
    picture.SetSize(0, 0);
    if (!draw(device))
        return false;
    picture.Assign(device);
    return true;
}

bool DrawPicture(const std::string& fileName, const PictureArgs& args,
                 const TSamplePictureOptions& options, TBitmap32& picture,
                 ravlo::RenderReport& report, TSampleCache& samples) {
    if (!args.deviceBitmap)
        return DrawSamplePicture32(fileName, picture, options, report, samples);
    return DrawThroughDeviceBitmap(picture, [&](TBitmap& device) {
        return DrawSamplePicture(fileName, device, options, report, samples);
    });
}

} // namespace ravlo::cli
