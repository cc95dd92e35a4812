// SPDX-License-Identifier: MIT
//
// `ravlo samples FILE [--hex] [-o F [--format raw|dat|json]] [--json]`:
// starts the audio library as the demo does, binds the renderer to it,
// extracts the file's sample picture and prints its length (and, with
// --hex, its bytes). -o writes the picture as raw level pairs or in the
// web players' waveform data format; -o - writes it to standard output,
// and the length line then goes to standard error. Exits 1 when the library
// cannot be used or the file gives no samples (also when it is too long for a
// picture, which it says). --threads N decodes a long recording with N
// workers at once (default: the CPUs the process may run on).

#include "audio/bass.h"
#include "commands/AudioSession.h"
#include "commands/Commands.h"
#include "commands/InputProblem.h"
#include "commands/OutputGuard.h"
#include "commands/WaveformData.h"
#include "platform/io/WholeFile.h"
#include "renderer/BASSSampler.h"
#include "renderer/Ravlo.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

namespace ravlo::cli {
namespace {

constexpr std::size_t kHexBytesPerLine = 32;

std::string hexBytes(const TSampleCache& cache, std::size_t from, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = from; i < from + count && i < cache.size(); ++i) {
        if (!out.empty())
            out += ' ';
        out += digits[cache[i] >> 4];
        out += digits[cache[i] & 0xF];
    }
    return out;
}

enum class OutputFormat { Raw, Dat, Json };

// Writes the file whole or not at all, so a failed or killed write leaves
// whatever was there before; a device or a pipe is written in place.
// Reports its own failure.
bool writeReplacing(const std::string& target, const ravlo::io::ReplacePolicy& mayReplace,
                    const std::function<void(std::ostream&)>& write) {
    ravlo::io::WholeFileOptions options;
    options.mayReplace = mayReplace;
    try {
        ravlo::io::WriteWholeFile(
            target,
            [&](const std::string& name) {
                std::ofstream out(name, std::ios::binary | std::ios::trunc);
                write(out);
                out.close();
                if (!out)
                    throw std::runtime_error("cannot write " + target);
            },
            options);
        return true;
    } catch (const std::exception& e) {
        std::cerr << "ravlo samples: " << e.what() << '\n';
        return false;
    }
}

// "-" is standard output, written as it is. Reports its own failure.
bool writeTo(const std::string& target, const ravlo::io::ReplacePolicy& mayReplace,
             const std::function<void(std::ostream&)>& write) {
    if (target != "-")
        return writeReplacing(target, mayReplace, write);
    write(std::cout);
    std::cout.flush();
    if (!std::cout)
        std::cerr << "ravlo samples: cannot write to standard output\n";
    return static_cast<bool>(std::cout);
}

// Reports its own failures.
bool writeOutput(const std::string& file, const TSampleCache& cache, const std::string& outFile,
                 OutputFormat format, int bits) {
    // Never over the audio file, nor over a file of another kind.
    OutputGuard guard;
    guard.addInput(file);
    const auto policy = guard.policy(format == OutputFormat::Raw ? OutputKind::sampleDump
                                                                 : OutputKind::waveformData);
    if (format == OutputFormat::Raw) {
        return writeTo(outFile, policy, [&](std::ostream& out) {
            out.write(reinterpret_cast<const char*>(cache.data()),
                      static_cast<std::streamsize>(cache.size()));
        });
    }
    if (cache.empty()) {
        std::cerr << "ravlo samples: " << file << " gives no samples; " << outFile
                  << " not written\n";
        return false;
    }
    const TSamplePictureFormat picture = DecodedPictureFormat(file);
    if (picture.SampleRate == 0) {
        std::cerr << "ravlo samples: cannot read the sample rate of " << file << '\n';
        return false;
    }
    const WaveformDataFormat data{picture.SampleRate, picture.FramesPerPair, bits};
    return writeTo(outFile, policy, [&](std::ostream& out) {
        if (format == OutputFormat::Dat)
            WriteWaveformDat(out, cache, data);
        else
            out << WaveformDataJson(cache, data).dump() << '\n';
    });
}

int runSamples(const std::string& file, bool hex, const std::string& outFile, OutputFormat format,
               int bits, bool json) {
    if (!outFile.empty() && outFile != "-" && SameFile(outFile, file)) {
        std::cerr << "ravlo samples: -o " << outFile << " is the input " << file
                  << " itself: the samples would replace it\n";
        return kExitUsage;
    }
    AudioSession session(AudioSession::Device::defaultOutput);
    if (const char* problem = session.problem()) {
        std::cerr << "ravlo samples: " << problem << '\n';
        return kExitFailure;
    }
    if (const std::string why = InputFileProblem(file); !why.empty()) {
        std::cerr << "ravlo samples: " << file << ": " << why << '\n';
        if (json)
            std::cout << nlohmann::json{{"file", file}, {"length", 0}, {"error", why}}.dump(2)
                      << '\n';
        return kExitFailure;
    }
    TSampleCache cache;
    ExtractionResult extraction{};
    ExtractSamples(file, cache, extraction);
    if (extraction == ExtractionResult::tooLong) {
        // Nothing is written: a shortened picture would pass for the whole.
        const std::string why = RecordingTooLongText(DecodedSampleRate(file));
        std::cerr << "ravlo samples: " << file << ": " << why << '\n';
        if (json)
            std::cout << nlohmann::json{{"file", file}, {"length", 0}, {"error", why}}.dump(2)
                      << '\n';
        return kExitFailure;
    }
    if (!outFile.empty() && !writeOutput(file, cache, outFile, format, bits))
        return kExitFailure;
    // Standard output may hold the picture itself.
    std::ostream& report = outFile == "-" ? std::cerr : std::cout;
    if (json) {
        nlohmann::json result{{"file", file}, {"length", cache.size()}};
        if (hex)
            result["hex"] = hexBytes(cache, 0, cache.size());
        report << result.dump(2) << '\n';
    } else {
        report << "Length: " << cache.size() << '\n';
        if (hex)
            for (std::size_t i = 0; i < cache.size(); i += kHexBytesPerLine)
                report << hexBytes(cache, i, kHexBytesPerLine) << '\n';
    }
    if (cache.empty())
        std::cerr << "ravlo samples: " << file << ": " << kNotDecodable << '\n';
    return cache.empty() ? kExitFailure : kExitSuccess;
}

} // namespace

std::string RecordingTooLongText(std::uint32_t sampleRate) {
    constexpr std::uint64_t blocks = kMaxSampleCacheBytes / 2;
    std::ostringstream text;
    text << "too long for a sample picture, which holds at most " << blocks
         << " blocks of 512 frames";
    if (sampleRate > 0)
        text << std::fixed << std::setprecision(1) << " ("
             << static_cast<double>(blocks) * 512.0 / sampleRate / 3600.0 << " hours at "
             << sampleRate << " Hz)";
    return text.str();
}

void AddThreadsOption(CLI::App& command, unsigned& threads) {
    command
        .add_option("--threads", threads,
                    "Workers that decode one long recording at once, each a stretch of it "
                    "(default: the CPUs this process may run on)")
        ->check(CLI::Range(1, 1024));
}

void addSamplesCommand(CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "samples", "Extract an audio file's sample picture: (left, right) level pairs");
    struct Options {
        std::string file;
        std::string out;
        std::string format = "raw";
        int bits = 8;
        bool hex = false;
        bool json = false;
        unsigned threads = 0;
    };
    auto options = std::make_shared<Options>();
    cmd->add_option("FILE", options->file, "Audio file to decode")->required();
    cmd->add_flag("--hex", options->hex, "Also print the bytes in hexadecimal");
    auto* out = cmd->add_option("-o,--out", options->out,
                                "Write the sample picture to this file (- for standard output)");
    cmd->add_option(
           "--format", options->format,
           "Format of the -o file: raw (level pairs, the default), or dat or json (waveform data "
           "for web players: spectral levels, 512 samples per pixel, or 1 for a file too short "
           "for spectra)")
        ->check(CLI::IsMember({"raw", "dat", "json"}))
        ->needs(out);
    cmd->add_option("--bits", options->bits,
                    "Bits per value in dat or json: 8 (the default; every player reads it) or 16")
        ->check(CLI::IsMember({8, 16}))
        ->capture_default_str();
    cmd->add_flag("--json", options->json, "Print the result as JSON");
    AddThreadsOption(*cmd, options->threads);
    cmd->callback([options, &exitCode] {
        if (options->threads > 0)
            ravlo::SetExtractionThreads(options->threads);
        const OutputFormat format = options->format == "dat"    ? OutputFormat::Dat
                                    : options->format == "json" ? OutputFormat::Json
                                                                : OutputFormat::Raw;
        exitCode = runSamples(options->file, options->hex, options->out, format, options->bits,
                              options->json);
    });
}

} // namespace ravlo::cli
