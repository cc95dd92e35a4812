// ravlo render: draws an audio file's waveform into a picture and writes it
// as PNG, through the 32-bit bitmap or, with --device-bitmap, through a
// 24-bit device bitmap as a program on the device-bitmap path would.

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>

#include "audio/bass.h"
#include "demo/HelperMorvane.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/Png.h"
#include "platform/graphics/Resamplers.h"
#include "renderer/BASSSampler.h"
#include "renderer/Ravlo.h"
#include "Commands.h"
#include "RenderThreaded.h"

namespace ravlo::cli {
namespace {

// Draws one audio file's waveform and saves it as a PNG for the render subcommand.
// addRenderCommand ties the options to a shared RenderArgs, which its callback passes to runRender
// once the command line has been parsed. runRender converts the colours, prepares the starting
// picture, binds the audio library and then draws by one of three routes: device bitmap, threaded
// or timed, or plain. The library is freed before the picture is saved, and the outcome goes back
// through the caller's exitCode.
struct RenderArgs {
    std::string file;
    std::string output;
    int width = 577;
    int height = 313;
    double aa = 4.0;
    std::string left = "FF00FF00";
    std::string right = "FFFF0000";
    std::string base;
    bool deviceBitmap = false;
    bool storeInTag = false;
    bool useThumbDatabase = false;
    bool storeInThumbDatabase = false;
    std::string thumbDatabase;
    DrawMode mode; // --threaded, --stats
};

// The starting picture: opaque black, or the --base picture (stretched to
// the requested size when one was given explicitly).
void prepareTarget(const RenderArgs& args, bool sizeGiven, TBitmap32& target) {
    if (args.base.empty()) {
        target.SetSize(args.width, args.height);
        target.Clear(clBlack32);
        return;
    }
    TBitmap32 base;
    base.LoadFromFile(args.base);
    // Without an explicit size the base picture's own size wins, and the defaults in args.width
    // and args.height are ignored. sizeGiven is true when either option was given, and the other
    // then keeps its default: --width 800 alone makes the target 800x313, whatever the base's
    // proportions.
    if (!sizeGiven) {
        target.Assign(base);
        return;
    }
    target.SetSize(args.width, args.height);
    // Set before Draw, which stretches the whole of base over the whole of target.
    base.SetResampler(std::make_unique<TKernelResampler>());
    target.Draw(target.BoundsRect(), base.BoundsRect(), base);
}

// Copies the picture into a 24-bit bitmap, draws there and copies the result back. The picture
// changes only when something was drawn; on false it is left as it came in. run is filled only for
// --threaded or --stats.
bool drawOnDeviceBitmap(const RenderArgs& args, const TSamplePictureOptions& options,
                        TBitmap32& picture, DrawRun& run) {
    TBitmap device;
    device.SetPixelFormat(pf24bit);
    device.SetSize(picture.Width(), picture.Height());
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            // The mask drops the alpha byte, which 24 bits a pixel have no room for: 0xFF102030
            // goes in as 0x00102030. Copying the pixels first lets a base picture show behind the
            // waveform on this route too.
            device.ScanLine(y)[x] = picture.Pixel(x, y) & 0x00FFFFFF;
        }
    }
    // The first branch keeps the whole result in run for the statistics and takes its drawn flag
    // in the same expression; the plain call gives only the flag.
    const bool drawn = args.mode.threaded || args.mode.stats
                           ? (run = DrawDeviceAsAsked(args.file, device, options, args.mode)).drawn
                           : DrawSamplePicture(args.file, device, options);
    if (!drawn) {
        return false;
    }
    picture.Assign(device);
    return true;
}

// Does its work in an order that keeps clean-up simple: colours and starting picture come before
// BASS_Init, so their early returns have nothing to free. A bad colour gives the usage code; later
// problems give the failure code.
int runRender(const RenderArgs& args, bool sizeGiven) {
    TSamplePictureOptions options;
    try {
        options.LeftColor = HexToColor32(args.left);
        options.RightColor = HexToColor32(args.right);
    } catch (const EConvertError& e) {
        std::cerr << "ravlo render: bad colour: " << e.what() << "\n";
        return kExitUsage;
    }
    options.BackgroundColor = clBlack32;
    options.AntialiasingLevel = args.aa;
    options.StoreInTag = args.storeInTag;
    options.UseThumbDatabase = args.useThumbDatabase;
    options.StoreInThumbDatabase = args.storeInThumbDatabase;
    options.ThumbDatabaseFile = args.thumbDatabase;

    TBitmap32 picture;
    try {
        prepareTarget(args, sizeGiven, picture);
    } catch (const std::exception& e) {
        std::cerr << "ravlo render: cannot use the base picture: " << e.what() << "\n";
        return kExitFailure;
    }

    // Extraction needs the audio library bound; without a device the
    // renderer still draws samples the caches hold.
    BASS_Init(0, 44100, 0, nullptr, nullptr);
    // Called whatever BASS_Init returned, as that result is not looked at here.
    BindBassFunctions();

    // Both are declared outside the try block because they are read after it. run keeps its
    // initial state when neither --threaded nor --stats was given.
    bool drawn = false;
    DrawRun run;
    try {
        if (args.deviceBitmap)
            drawn = drawOnDeviceBitmap(args, options, picture, run);
        else if (args.mode.threaded || args.mode.stats)
            drawn = (run = Draw32AsAsked(args.file, picture, options, args.mode)).drawn;
        else
            drawn = DrawSamplePicture32(args.file, picture, options);
    } catch (const std::exception& e) {
        std::cerr << "ravlo render: " << e.what() << "\n";
        // This return skips the BASS_Free below, so the library has to be ended here as well.
        BASS_Free();
        return kExitFailure;
    }
    BASS_Free();
    // Printed before the check for an empty result, so --stats also reports on a run that drew
    // nothing.
    if (args.mode.stats)
        PrintRenderStats(std::cout, run);
    if (!drawn) {
        // False means no samples, or a picture too narrow for any column
        // (fewer than 3 supersampled pixels).
        std::cerr << "ravlo render: nothing drawn: no samples for " << args.file
                  << ", or the picture is too narrow for a column\n";
        // Leaving here means no PNG is written, so the bare starting picture never replaces an
        // existing output file.
        return kExitFailure;
    }
    try {
        SaveBitmap32ToPng(picture, args.output);
    } catch (const std::exception& e) {
        std::cerr << "ravlo render: " << e.what() << "\n";
        return kExitFailure;
    }
    std::cout << "wrote " << args.output << " (" << picture.Width() << "x" << picture.Height()
              << ")\n";
    return kExitSuccess;
}

} // namespace

void addRenderCommand(CLI::App& app, int& exitCode) {
    // The options write into this object during parsing, after this function has returned. The
    // callback holds a copy of the shared pointer, which keeps the object alive until then.
    auto args = std::make_shared<RenderArgs>();
    CLI::App* cmd = app.add_subcommand("render", "Draw an audio file's waveform into a PNG picture");
    cmd->add_option("FILE", args->file, "Audio file")->required();
    cmd->add_option("-o,--output", args->output, "PNG file to write")->required();
    // The returned option is kept so the callback can ask whether it was given. The value alone
    // can't tell: --width 577 equals the default but still counts as an explicit size.
    auto* width = cmd->add_option("--width", args->width, "Picture width in pixels")
                      ->check(CLI::Range(1, 16384))
                      ->capture_default_str();
    auto* height = cmd->add_option("--height", args->height, "Picture height in pixels")
                       ->check(CLI::Range(1, 16384))
                       ->capture_default_str();
    // The range admits zero and negative levels, which count as 1. At the upper limits, a width of
    // 16384 at level 64 comes to 1,048,576 supersampled pixels across.
    cmd->add_option("--aa", args->aa, "Antialiasing level (supersampling factor; below 1 means 1)")
        ->check(CLI::Range(-1000.0, 64.0))
        ->capture_default_str();
    cmd->add_option("--left", args->left, "Colour at the top of each column, AARRGGBB hex")
        ->capture_default_str();
    cmd->add_option("--right", args->right, "Colour towards the bottom, AARRGGBB hex")
        ->capture_default_str();
    // ExistingFile rejects a missing path during parsing, before runRender starts. A file that
    // exists but can't be loaded is reported by runRender instead.
    cmd->add_option("--base", args->base,
                    "Starting picture (BMP or PNG) instead of opaque black; its own size "
                    "unless --width/--height are given")
        ->check(CLI::ExistingFile);
    cmd->add_flag("--device-bitmap", args->deviceBitmap,
                  "Draw through a 24-bit device bitmap (DrawSamplePicture)");
    cmd->add_flag("--store-in-tag", args->storeInTag,
                  "After decoding, store the samples in the audio file's own tag");
    cmd->add_flag("--use-thumb-db,--use-db", args->useThumbDatabase,
                  "Look samples up in the folder's thumbnail database");
    cmd->add_flag("--store-in-thumb-db,--store-in-db", args->storeInThumbDatabase,
                  "Store samples in the thumbnail database");
    cmd->add_option("--thumb-db,--db", args->thumbDatabase,
                    "Thumbnail database file to use when it exists");
    cmd->add_flag("--threaded", args->mode.threaded,
                  "Render on a worker thread (TRavloThread), with a progress bar on stderr");
    cmd->add_flag("--stats", args->mode.stats,
                  "Print where the samples came from (tag, database, decoder) and each step's time");
    // exitCode is captured by reference, so the caller's variable must still exist when the
    // command line is parsed. One count above zero is enough to make the size explicit.
    cmd->callback([args, width, height, &exitCode] {
        const bool sizeGiven = width->count() > 0 || height->count() > 0;
        exitCode = runRender(*args, sizeGiven);
    });
}

} // namespace ravlo::cli
