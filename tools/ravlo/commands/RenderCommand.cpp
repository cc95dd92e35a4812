// SPDX-License-Identifier: MIT
//
// ravlo render: draws an audio file's waveform into a picture and writes it
// as PNG, through the 32-bit bitmap or, with --device-bitmap, through a
// 24-bit device bitmap as a program on the device-bitmap path would. With
// --out-dir it draws many files (folders, lists) in one run.

#include "batch/BatchRender.h"
#include "commands/AudioSession.h"
#include "commands/Commands.h"
#include "commands/InputProblem.h"
#include "commands/OutputGuard.h"
#include "commands/PictureSettings.h"
#include "commands/RenderThreaded.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/graphics/Png.h"
#include "platform/io/ConvertError.h"
#include "platform/io/WholeFile.h"
#include "renderer/Ravlo.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>
#include <memory>

namespace ravlo::cli {
namespace {

// Draws one audio file into a PNG, or hands the inputs to the batch renderer. Parsing fills one
// RenderArgs, and the callback passes it to chooseRender, which refuses options that do not go
// together before it picks a route. For a single file, runRender checks the target, colours, input
// and starting picture, then decodes and draws, and writes last, so a run that fails earlier has
// not touched the output. A DrawRun carries the report from the drawing to the messages, and wrong
// usage and failed work end in different exit codes.
struct RenderArgs {
    std::vector<std::string> inputs;
    std::string output;
    PictureArgs picture;
    DrawMode mode; // --threaded, --stats
    BatchArgs batch;
    unsigned threads = 0; // --threads; 0: the renderer's default
};

// Both ways leave their report in run: the threaded or timed one replaces run as a whole, the
// plain one fills run.report and leaves the other fields alone. The callback's answer decides
// whether DrawThroughDeviceBitmap copies the pixels back, so it has to be the drawn flag of the
// run just made.
bool drawOnDeviceBitmap(const std::string& file, const TSamplePictureOptions& options,
                        const DrawMode& mode, TBitmap32& picture, DrawRun& run) {
    return DrawThroughDeviceBitmap(picture, [&](TBitmap& device) {
        return mode.threaded || mode.stats
                   ? (run = DrawDeviceAsAsked(file, device, options, mode)).drawn
                   : DrawSamplePicture(file, device, options, run.report);
    });
}

// Why -o names a file the render reads, through any name or link; empty
// when it does not.
std::string outputOnAnInput(const RenderArgs& args) {
    // SameFile needs both names to exist, so an output that is not there yet passes. An existing
    // one is caught even under another spelling, a symbolic link or a hard link.
    if (SameFile(args.output, args.inputs.front()))
        return "-o " + args.output + " is the input " + args.inputs.front() +
               " itself: its picture would replace it";
    if (!args.picture.base.empty() && SameFile(args.output, args.picture.base))
        return "-o " + args.output + " is the input " + args.picture.base +
               " itself (--base): its picture would replace it";
    return {};
}

// Why a file at the picture's name must stay (an input, or not a PNG),
// checked before the drawing; empty when it may be written.
std::string pictureTargetRefused(const RenderArgs& args) {
    // The guard lives for this one question, which is answered before it goes out of scope. A
    // target that does not exist gets an empty answer, as does an existing PNG that is neither the
    // audio file nor the base picture.
    OutputGuard guard;
    guard.addInput(args.inputs.front());
    if (!args.picture.base.empty())
        guard.addInput(args.picture.base);
    const std::string why = guard.whyNotWrite(args.output, OutputKind::picture);
    return why.empty() ? why : args.output + " is not replaced: " + why;
}

// Stops at the first obstacle, with a message for it. The refusals that need no decoding come
// before the drawing. A bad colour or a picture too narrow is a matter of usage and gives
// kExitUsage; a refused target, an unusable input or base picture, or a failed drawing or write
// gives kExitFailure.
int runRender(const RenderArgs& args) {
    const std::string& file = args.inputs.front();
    if (const std::string why = pictureTargetRefused(args); !why.empty()) {
        std::cerr << "ravlo render: " << why << "\n";
        return kExitFailure;
    }
    TSamplePictureOptions options;
    try {
        options = MakePictureOptions(args.picture);
    } catch (const EConvertError& e) {
        std::cerr << "ravlo render: bad colour: " << e.what() << "\n";
        return kExitUsage;
    }

    if (const std::string why = InputFileProblem(file); !why.empty()) {
        std::cerr << "ravlo render: nothing drawn: " << file << ": " << why << "\n";
        return kExitFailure;
    }
    TBitmap32 picture;
    try {
        PrepareTarget(args.picture, picture);
    } catch (const std::exception& e) {
        std::cerr << "ravlo render: cannot use the base picture: " << e.what() << "\n";
        return kExitFailure;
    }
    // This has to wait for PrepareTarget: with --base and no explicit size, the width is that of
    // the file just loaded.
    if (TooNarrowForAColumn(args.picture, picture)) {
        std::cerr << "ravlo render: " << kTooNarrow << "\n";
        return kExitUsage;
    }

    bool drawn = false;
    // Declared outside the try block because the report and the statistics are read after the
    // audio session has closed.
    DrawRun run;
    try {
        // The library runs for the drawing only.
        AudioSession audio(AudioSession::Device::noSound);
        // The device bitmap is asked about first because drawOnDeviceBitmap looks at the threaded
        // and stats flags itself. With the order turned round, --device-bitmap would be lost
        // whenever --threaded or --stats is given too.
        if (args.picture.deviceBitmap)
            drawn = drawOnDeviceBitmap(file, options, args.mode, picture, run);
        else if (args.mode.threaded || args.mode.stats)
            drawn = (run = Draw32AsAsked(file, picture, options, args.mode)).drawn;
        else
            drawn = DrawSamplePicture32(file, picture, options, run.report);
    } catch (const std::exception& e) {
        std::cerr << "ravlo render: " << e.what() << "\n";
        return kExitFailure;
    }
    // The sample rate is looked up just for a recording reported as too long. Otherwise the text
    // stays empty, and the test below uses that as its flag.
    const std::string tooLong =
        run.report.recordingTooLong ? RecordingTooLongText(DecodedSampleRate(file)) : "";
    // Statistics and cache errors are printed ahead of the failure checks, so a run that drew
    // nothing still shows them.
    if (args.mode.stats)
        PrintRenderStats(std::cout, run);
    PrintCacheStepErrors(std::cerr, "ravlo render", run.report);
    // Tested before drawn, so that the user reads about the length and not a general reason for an
    // empty result.
    if (!tooLong.empty()) {
        std::cerr << "ravlo render: nothing drawn: " << file << " is " << tooLong << "\n";
        return kExitFailure;
    }
    if (!drawn) {
        // The file is there and the picture wide enough: the report says
        // why the decoders gave nothing.
        const std::string why = ravlo::RenderFailureText(run.report);
        // The report may have no reason to give; the general text about undecodable audio then
        // stands in, so the message does not end in a bare colon.
        std::cerr << "ravlo render: nothing drawn: " << file << ": "
                  << (why.empty() ? std::string(kNotDecodable) : why) << "\n";
        return kExitFailure;
    }
    try {
        // Whole or not at all; the folder must exist already.
        ravlo::io::WriteWholeFile(
            args.output, [&](const std::string& name) { SaveBitmap32ToPng(picture, name); });
    } catch (const std::exception& e) {
        std::cerr << "ravlo render: " << e.what() << "\n";
        return kExitFailure;
    }
    // The size is read from the bitmap, not from the arguments, which still hold their defaults
    // when --base set the size.
    std::cout << "wrote " << args.output << " (" << picture.Width() << "x" << picture.Height()
              << ")\n";
    return kExitSuccess;
}

// One file with -o, or any number of inputs with --out-dir.
int chooseRender(const RenderArgs& args) {
    const bool batch = !args.batch.outDir.empty();
    // The two sides are equal when both options are given or neither is. With -o alone, batch is
    // false and the right side true, so the check passes; with both, true equals true and the call
    // is refused.
    if (batch == !args.output.empty()) {
        std::cerr << "ravlo render: give -o FILE for one picture, or --out-dir DIR for a batch\n";
        return kExitUsage;
    }
    // Batch options without --out-dir are refused rather than silently ignored. A maxFailures
    // above 0 counts as given, since its option accepts nothing below 1.
    if (!batch &&
        (args.batch.skipExisting || args.batch.nullSeparated || args.batch.maxFailures > 0)) {
        std::cerr << "ravlo render: --skip-existing, --null and --max-failures go with "
                     "--out-dir\n";
        return kExitUsage;
    }
    if (!batch && !args.batch.dataDir.empty()) {
        std::cerr << "ravlo render: --data-dir goes with --out-dir; for one file use ravlo "
                     "samples FILE --format dat\n";
        return kExitUsage;
    }
    if (!batch) {
        // The dash stands for a list of names on standard input, which could hold any number of
        // files, so it is refused even as the one input.
        if (args.inputs.size() != 1 || args.inputs.front() == "-") {
            std::cerr << "ravlo render: -o takes one audio file; use --out-dir for more\n";
            return kExitUsage;
        }
        if (const std::string why = outputOnAnInput(args); !why.empty()) {
            std::cerr << "ravlo render: " << why << "\n";
            return kExitUsage;
        }
        // Set before runRender starts decoding. 0 means --threads was not used, and the renderer's
        // own default is left in place.
        if (args.threads > 0)
            ravlo::SetExtractionThreads(args.threads);
        return runRender(args);
    }
    if (args.threads > 0) {
        std::cerr << "ravlo render: --threads decodes one file (-o); a batch shares its --jobs "
                     "out by itself\n";
        return kExitUsage;
    }
    if (args.mode.threaded || args.mode.stats) {
        std::cerr << "ravlo render: --threaded and --stats draw one file (-o), not a batch\n";
        return kExitUsage;
    }
    return RunBatchRender(args.inputs, args.picture, args.batch);
}

// Checked as text, before conversion: "nan" converts to a double that every
// range check lets pass, and "$" is the prefix the colour reader adds.
const CLI::Validator kAntialiasingLevel(
    [](std::string& text) -> std::string {
        double level = 0;
        // stod stops at the first character it cannot use and reports how far it got. For "4x" it
        // returns 4 with used at 1, short of the text's 2 characters, so the text is refused
        // below.
        std::size_t used = 0;
        try {
            level = std::stod(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // stod reads "nan" and "inf" to their end, so the length test alone would let them
        // through. The isfinite test is what stops them, as both range comparisons are false for a
        // NaN.
        if (used != text.size() || !std::isfinite(level) || level < -1000.0 || level > 1000.0)
            return "--aa is a number from -1000 to 1000 (below 1 means 1), not '" + text + "'";
        return {};
    },
    "NUMBER in [-1000, 1000]");

const CLI::Validator kColour(
    [](std::string& text) -> std::string {
        // The length is tested along with the digits: "FF00FF00" passes, while "00FF00" is too
        // short and "$F00FF00" has a character that is no digit. The cast is needed because
        // isxdigit is undefined for negative char values.
        const bool hex = text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) {
                             return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                         });
        return hex ? std::string() : "a colour is 8 hex digits, AARRGGBB, not '" + text + "'";
    },
    "AARRGGBB");

} // namespace

// The options are bound to fields of args, and parsing writes to them after this function has
// returned. The callback's copy of the shared pointer keeps args alive until then, so it must go
// on capturing args by value. exitCode is held by reference and has to outlive the parsing.
void addRenderCommand(CLI::App& app, int& exitCode) {
    auto args = std::make_shared<RenderArgs>();
    PictureArgs& picture = args->picture;
    CLI::App* cmd = app.add_subcommand(
        "render", "Draw audio files' waveforms into PNG pictures: one file with -o, or files, "
                  "folders and lists (\"-\" reads names from standard input) with --out-dir");
    cmd->add_option("FILE", args->inputs, "Audio files, folders (walked recursively), or -")
        ->required();
    cmd->add_option("-o,--output", args->output, "PNG file to write (one input)");
    // The option pointers for width and height are kept because the callback asks them whether
    // they were used; the values alone cannot tell.
    auto* width = cmd->add_option("--width", picture.width, "Picture width in pixels")
                      ->check(CLI::Range(1, 16384))
                      ->capture_default_str();
    auto* height = cmd->add_option("--height", picture.height, "Picture height in pixels")
                       ->check(CLI::Range(1, 16384))
                       ->capture_default_str();
    cmd->add_option("--aa", picture.aa,
                    "Antialiasing level (supersampling factor; below 1 means 1)")
        ->check(kAntialiasingLevel)
        ->capture_default_str();
    cmd->add_option("--left", picture.left, "Colour at the top of each column, AARRGGBB hex")
        ->check(kColour)
        ->capture_default_str();
    cmd->add_option("--right", picture.right, "Colour towards the bottom, AARRGGBB hex")
        ->check(kColour)
        ->capture_default_str();
    // A missing file is turned down while parsing, as a usage error. Whether it can be read as a
    // picture shows later, in PrepareTarget.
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
    // The delimiter splits one argument at its commas, so "mp3,flac" gives two extensions.
    cmd->add_option("--ext", args->batch.extensions,
                    "Batch: extensions taken from folders (default: the audio types the "
                    "library decodes)")
        ->delimiter(',');
    cmd->add_option("-j,--jobs", args->batch.jobs,
                    "Batch: files drawn at once (default: the number of CPUs this process may "
                    "run on)")
        ->check(CLI::Range(1, 256));
    AddThreadsOption(*cmd, args->threads);
    // The limit is on the product: at the default 577 x 313 a picture has 180601 pixels, so 8 jobs
    // count as 1444808, about 5.8 MB at 4 bytes each. The upper bound is shifted as a 64-bit value
    // because 1 << 40 does not fit a 32-bit int.
    cmd->add_option("--max-pixels", args->batch.maxPixels,
                    "Batch: most pixels of the picture times the jobs, each job drawing on a "
                    "picture of its own (4 bytes a pixel)")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 40))
        ->capture_default_str();
    cmd->add_flag("--skip-existing", args->batch.skipExisting,
                  "Batch: leave a file alone when its picture (and waveform data) are newer "
                  "than it, counted as up to date");
    cmd->add_flag("-0,--null", args->batch.nullSeparated,
                  "Batch: names read from standard input end in NUL, not a newline (find "
                  "-print0)");
    cmd->add_option("--bits", args->batch.dataBits,
                    "Batch: bits per value of the waveform data, 8 (every player reads it) or 16")
        ->check(CLI::IsMember({8, 16}))
        ->capture_default_str();
    cmd->add_option("--max-failures", args->batch.maxFailures,
                    "Batch: after this many failed files start no more and exit with 3 "
                    "(default: go through every file)")
        ->check(CLI::Range(1, 1 << 30));
    cmd->footer("Exit codes: 0 every file done; 1 a file failed, or an output folder cannot be "
                "written; 2 usage error; 3 stopped by --max-failures; 130 stopped by Ctrl-C");
    cmd->callback([args, width, height, &exitCode] {
        // Counts uses, not values: --width 577 equals the default and still counts as given, so a
        // --base picture is then stretched to 577 x 313. One of the two is enough, and the other
        // keeps its default. This has to be set before chooseRender, as PrepareTarget relies on
        // it.
        args->picture.sizeGiven = width->count() > 0 || height->count() > 0;
        exitCode = chooseRender(*args);
    });
}

} // namespace ravlo::cli
