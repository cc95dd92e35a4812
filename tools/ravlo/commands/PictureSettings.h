// SPDX-License-Identifier: MIT

#pragma once

// What `ravlo render` draws, shared by the one-file and the batch paths:
// size, colours, starting picture, device-bitmap path and cache flags.

#include "renderer/Ravlo.h"
#include "renderer/RenderReport.h"

#include <functional>
#include <string>

class TBitmap;
class TBitmap32;

namespace ravlo::cli {

struct PictureArgs {
    int width = 577;
    int height = 313;
    bool sizeGiven = false; // --width or --height was on the command line
    double aa = 4.0;
    std::string left = "FF00FF00";
    std::string right = "FFFF0000";
    std::string base;
    bool deviceBitmap = false;
    bool storeInTag = false;
    bool useThumbDatabase = false;
    bool storeInThumbDatabase = false;
    std::string thumbDatabase;
};

// The renderer's options; raises EConvertError for a colour that is not hex.
TSamplePictureOptions MakePictureOptions(const PictureArgs& args);

// The starting picture: opaque black, or the --base picture (stretched to
// the requested size when one was given explicitly). Raises when the base
// picture cannot be read.
void PrepareTarget(const PictureArgs& args, TBitmap32& target);

// True when `start`, at the antialiasing level asked, is narrower than the
// three supersampled pixels a column needs: nothing could be drawn on it.
bool TooNarrowForAColumn(const PictureArgs& args, const TBitmap32& start);
inline constexpr const char* kTooNarrow =
    "the picture is too narrow for a column (width x --aa below 3)";

// Draws on a 24-bit device bitmap holding picture's pixels, as a program on
// the device-bitmap path would hand it over: Draw draws on it, and when it
// answers True the picture comes back from it. The 32-bit picture is empty
// while Draw runs (nothing needs it twice over) and after a False.
bool DrawThroughDeviceBitmap(TBitmap32& picture, const std::function<bool(TBitmap&)>& draw);

// One picture drawn with the plain routines (through a device bitmap when
// Args asks for it); True when a picture was drawn. Samples receives the
// sample picture it was drawn from.
bool DrawPicture(const std::string& fileName, const PictureArgs& args,
                 const TSamplePictureOptions& options, TBitmap32& picture,
                 ravlo::RenderReport& report, TSampleCache& samples);

} // namespace ravlo::cli
