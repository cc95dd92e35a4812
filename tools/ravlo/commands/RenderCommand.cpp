// ravlo render: draws an audio file's waveform into a picture and writes it
// as PNG, through the 32-bit bitmap or, with --device-bitmap, through a
// 24-bit device bitmap as a program on the device-bitmap path would. With
// --out-dir it draws many files (folders, lists) in one run.

#include "audio/bass.h"
#include "batch/BatchRender.h"
#include "commands/Commands.h"
#include "commands/PictureSettings.h"
#include "commands/RenderThreaded.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/Png.h"
#include "platform/io/ConvertError.h"
#include "renderer/BASSSampler.h"
#include "renderer/Ravlo.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

namespace ravlo::cli {
namespace {

struct RenderArgs {
    std::vector<std::string> inputs;
    std::string output;
    PictureArgs picture;
    DrawMode mode; // --threaded, --stats
    BatchArgs batch;
};

bool drawOnDeviceBitmap(const std::string& file, const TSamplePictureOptions& options,
                        const DrawMode& mode, TBitmap32& picture, DrawRun& run) {
    TBitmap device;
    CopyToDeviceBitmap(picture, device);
    const bool drawn = mode.threaded || mode.stats
                           ? (run = DrawDeviceAsAsked(file, device, options, mode)).drawn
                           : DrawSamplePicture(file, device, options);
    if (!drawn) {
        return false;
    }
    picture.Assign(device);
    return true;
}

int runRender(const RenderArgs& args) {
    const std::string& file = args.inputs.front();
    TSamplePictureOptions options;
    try {
        options = MakePictureOptions(args.picture);
    } catch (const EConvertError& e) {
        std::cerr << "ravlo render: bad colour: " << e.what() << "\n";
        return kExitUsage;
    }

    TBitmap32 picture;
    try {
        PrepareTarget(args.picture, picture);
    } catch (const std::exception& e) {
        std::cerr << "ravlo render: cannot use the base picture: " << e.what() << "\n";
        return kExitFailure;
    }

    // Extraction needs the audio library bound; without a device the
    // renderer still draws samples the caches hold.
    BASS_Init(0, 44100, 0, nullptr, nullptr);
    BindBassFunctions();

    bool drawn = false;
    DrawRun run;
    try {
        if (args.picture.deviceBitmap)
            drawn = drawOnDeviceBitmap(file, options, args.mode, picture, run);
        else if (args.mode.threaded || args.mode.stats)
            drawn = (run = Draw32AsAsked(file, picture, options, args.mode)).drawn;
        else
            drawn = DrawSamplePicture32(file, picture, options);
    } catch (const std::exception& e) {
        std::cerr << "ravlo render: " << e.what() << "\n";
        BASS_Free();
        return kExitFailure;
    }
    BASS_Free();
    if (args.mode.stats)
        PrintRenderStats(std::cout, run);
    if (!drawn) {
        // False means no samples, or a picture too narrow for any column
        // (fewer than 3 supersampled pixels).
        std::cerr << "ravlo render: nothing drawn: no samples for " << file
                  << ", or the picture is too narrow for a column\n";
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

// One file with -o, or any number of inputs with --out-dir.
int chooseRender(const RenderArgs& args) {
    const bool batch = !args.batch.outDir.empty();
    if (batch == !args.output.empty()) {
        std::cerr << "ravlo render: give -o FILE for one picture, or --out-dir DIR for a batch\n";
        return kExitUsage;
    }
    if (!batch && !args.batch.dataDir.empty()) {
        std::cerr << "ravlo render: --data-dir goes with --out-dir; for one file use ravlo "
                     "samples FILE --format dat\n";
        return kExitUsage;
    }
    if (!batch) {
        if (args.inputs.size() != 1 || args.inputs.front() == "-") {
            std::cerr << "ravlo render: -o takes one audio file; use --out-dir for more\n";
            return kExitUsage;
        }
        return runRender(args);
    }
    if (args.mode.threaded || args.mode.stats) {
        std::cerr << "ravlo render: --threaded and --stats draw one file (-o), not a batch\n";
        return kExitUsage;
    }
    return RunBatchRender(args.inputs, args.picture, args.batch);
}

} // namespace

void addRenderCommand(CLI::App& app, int& exitCode) {
    auto args = std::make_shared<RenderArgs>();
    PictureArgs& picture = args->picture;
    CLI::App* cmd = app.add_subcommand(
        "render", "Draw audio files' waveforms into PNG pictures: one file with -o, or files, "
                  "folders and lists (\"-\" reads names from standard input) with --out-dir");
    cmd->add_option("FILE", args->inputs, "Audio files, folders (walked recursively), or -")
        ->required();
    cmd->add_option("-o,--output", args->output, "PNG file to write (one input)");
    auto* width = cmd->add_option("--width", picture.width, "Picture width in pixels")
                      ->check(CLI::Range(1, 16384))
                      ->capture_default_str();
    auto* height = cmd->add_option("--height", picture.height, "Picture height in pixels")
                       ->check(CLI::Range(1, 16384))
                       ->capture_default_str();
    cmd->add_option("--aa", picture.aa,
                    "Antialiasing level (supersampling factor; below 1 means 1)")
        ->check(CLI::Range(-1000.0, 1000.0))
        ->capture_default_str();
    cmd->add_option("--left", picture.left, "Colour at the top of each column, AARRGGBB hex")
        ->capture_default_str();
    cmd->add_option("--right", picture.right, "Colour towards the bottom, AARRGGBB hex")
        ->capture_default_str();
    cmd->add_option("--base", picture.base,
                    "Starting picture (BMP or PNG) instead of opaque black; its own size "
                    "unless --width/--height are given")
        ->check(CLI::ExistingFile);
    cmd->add_flag("--device-bitmap", picture.deviceBitmap,
                  "Draw through a 24-bit device bitmap (DrawSamplePicture)");
    cmd->add_flag("--store-in-tag", picture.storeInTag,
                  "After decoding, store the samples in the audio file's own tag");
    cmd->add_flag("--use-thumb-db,--use-db", picture.useThumbDatabase,
                  "Look samples up in the folder's thumbnail database");
    cmd->add_flag("--store-in-thumb-db,--store-in-db", picture.storeInThumbDatabase,
                  "Store samples in the thumbnail database");
    cmd->add_option("--thumb-db,--db", picture.thumbDatabase,
                    "Thumbnail database file to use when it exists");
    cmd->add_flag("--threaded", args->mode.threaded,
                  "Render on a worker thread (TRavloThread), with a progress bar on stderr");
    cmd->add_flag(
        "--stats", args->mode.stats,
        "Print where the samples came from (tag, database, decoder) and each step's time");
    cmd->add_option("--out-dir", args->batch.outDir,
                    "Batch: folder the pictures go to, named by --name");
    cmd->add_option("--data-dir", args->batch.dataDir,
                    "Batch: also write each file's waveform data for web players (.dat) into "
                    "this folder, named as its picture with .dat for .png");
    cmd->add_option("--name", args->batch.pattern,
                    "Batch: picture name pattern inside --out-dir; {path} {dir} {name} {stem} "
                    "{ext} come from the input's name as given (folders mirrored)")
        ->capture_default_str();
    cmd->add_option("--ext", args->batch.extensions,
                    "Batch: extensions taken from folders (default: the audio types the "
                    "library decodes)")
        ->delimiter(',');
    cmd->add_option("-j,--jobs", args->batch.jobs,
                    "Batch: files drawn at once (default: the number of cores)")
        ->check(CLI::Range(1, 256));
    cmd->callback([args, width, height, &exitCode] {
        args->picture.sizeGiven = width->count() > 0 || height->count() > 0;
        exitCode = chooseRender(*args);
    });
}

} // namespace ravlo::cli
