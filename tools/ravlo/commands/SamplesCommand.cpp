// `ravlo samples FILE [--hex] [-o F [--format raw|dat|json]] [--json]`:
// starts the audio library as the demo does, binds the renderer to it,
// extracts the file's sample picture and prints its length (and, with
// --hex, its bytes). -o writes the picture as raw level pairs or in the
// web players' waveform data format. Exits 1 when the library cannot be
// used or the file gives no samples.

#include "audio/bass.h"
#include "commands/AudioSession.h"
#include "commands/Commands.h"
#include "commands/WaveformData.h"
#include "renderer/Ravlo.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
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

// Writes beside the target and renames over it, so a failed write leaves
// whatever was there before. A target that is no plain file (a device, a
// pipe, a link) is written in place, since renaming would replace it.
bool writeReplacing(const std::string& target, const std::function<void(std::ostream&)>& write) {
    std::error_code probe;
    const auto kind = std::filesystem::symlink_status(target, probe).type();
    if (kind != std::filesystem::file_type::not_found &&
        kind != std::filesystem::file_type::regular) {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        write(out);
        out.close();
        return static_cast<bool>(out);
    }
    std::filesystem::path temporary = target;
    temporary += ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        write(out);
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code failed;
    std::filesystem::rename(temporary, target, failed);
    if (failed) {
        std::filesystem::remove(temporary, failed);
        return false;
    }
    return true;
}

// Reports its own failures.
bool writeOutput(const std::string& file, const TSampleCache& cache, const std::string& outFile,
                 OutputFormat format) {
    auto written = [&](bool ok) {
        if (!ok)
            std::cerr << "ravlo samples: cannot write " << outFile << '\n';
        return ok;
    };
    if (format == OutputFormat::Raw) {
        return written(writeReplacing(outFile, [&](std::ostream& out) {
            out.write(reinterpret_cast<const char*>(cache.data()),
                      static_cast<std::streamsize>(cache.size()));
        }));
    }
    if (cache.empty()) {
        std::cerr << "ravlo samples: " << file << " gives no samples; " << outFile
                  << " not written\n";
        return false;
    }
    const DWORD rate = DecodedSampleRate(file);
    if (rate == 0) {
        std::cerr << "ravlo samples: cannot read the sample rate of " << file << '\n';
        return false;
    }
    return written(writeReplacing(outFile, [&](std::ostream& out) {
        if (format == OutputFormat::Dat)
            WriteWaveformDat(out, cache, rate);
        else
            out << WaveformDataJson(cache, rate).dump() << '\n';
    }));
}

int runSamples(const std::string& file, bool hex, const std::string& outFile, OutputFormat format,
               bool json) {
    AudioSession session(AudioSession::Device::defaultOutput);
    if (const char* problem = session.problem()) {
        std::cerr << "ravlo samples: " << problem << '\n';
        return kExitFailure;
    }
    TSampleCache cache;
    ExtractSamples(file, cache);
    if (!outFile.empty() && !writeOutput(file, cache, outFile, format))
        return kExitFailure;
    if (json) {
        nlohmann::json result{{"file", file}, {"length", cache.size()}};
        if (hex)
            result["hex"] = hexBytes(cache, 0, cache.size());
        std::cout << result.dump(2) << '\n';
    } else {
        std::cout << "Length: " << cache.size() << '\n';
        if (hex)
            for (std::size_t i = 0; i < cache.size(); i += kHexBytesPerLine)
                std::cout << hexBytes(cache, i, kHexBytesPerLine) << '\n';
    }
    return cache.empty() ? kExitFailure : kExitSuccess;
}

} // namespace

void addSamplesCommand(CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "samples", "Extract an audio file's sample picture: (left, right) level pairs");
    struct Options {
        std::string file;
        std::string out;
        std::string format = "raw";
        bool hex = false;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    cmd->add_option("FILE", options->file, "Audio file to decode")->required();
    cmd->add_flag("--hex", options->hex, "Also print the bytes in hexadecimal");
    auto* out = cmd->add_option("-o,--out", options->out, "Write the sample picture to this file");
    cmd->add_option(
           "--format", options->format,
           "Format of the -o file: raw (level pairs, the default), or dat or json (waveform data "
           "for web players: 16-bit spectral levels, 512 samples per pixel)")
        ->check(CLI::IsMember({"raw", "dat", "json"}))
        ->needs(out);
    cmd->add_flag("--json", options->json, "Print the result as JSON");
    cmd->callback([options, &exitCode] {
        const OutputFormat format = options->format == "dat"    ? OutputFormat::Dat
                                    : options->format == "json" ? OutputFormat::Json
                                                                : OutputFormat::Raw;
        exitCode = runSamples(options->file, options->hex, options->out, format, options->json);
    });
}

} // namespace ravlo::cli
