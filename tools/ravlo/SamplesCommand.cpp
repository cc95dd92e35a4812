// `ravlo samples FILE [--hex] [--out F] [--json]`: starts the audio library
// as the demo does, binds the renderer to it, extracts the file's sample
// picture and prints its length (and, with --hex, its bytes). Exits 1 when
// the library cannot be used or the file gives no samples.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "audio/bass.h"
#include "renderer/BASSSampler.h"
#include "renderer/Ravlo.h"
#include "Commands.h"

namespace ravlo::cli {
namespace {

// Extracts the sample picture of one audio file and reports its length, as plain text or JSON,
// with the bytes in hexadecimal on request. The subcommand's callback calls runSamples, which
// opens an AudioSession, asks it for a problem and only then extracts. The session must outlive
// the extraction, since its destructor ends the audio library. Raw output to a file comes before
// anything is printed.
constexpr std::size_t kHexBytesPerLine = 32;

// Stops at the end of the cache, so count may reach past it and a short last line needs no special
// care from the caller.
std::string hexBytes(const TSampleCache& cache, std::size_t from, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = from; i < from + count && i < cache.size(); ++i) {
        if (!out.empty())
            out += ' ';
        // High half first, then low: the byte 0x3f becomes "3f".
        out += digits[cache[i] >> 4];
        out += digits[cache[i] & 0xF];
    }
    return out;
}

// The library's start and end calls around the command, in the demo's order.
class AudioSession {
public:
    // Each step runs only if the one before it succeeded: a wrong version means BASS_Init is never
    // called, and without a started device nothing is bound.
    AudioSession() {
        // Only the high word is compared, so 0x02030100 counts as 0x0203 and the low word doesn't
        // matter.
        versionOk_ = (BASS_GetVersion() >> 16) == BASS_VERSION_WORD;
        started_ = versionOk_ && BASS_Init(-1, 44100, 0, nullptr, nullptr) != 0;
        if (started_)
            BindBassFunctions();
    }
    ~AudioSession() {
        // Ends only what the constructor started; after a failed start there is nothing to stop or
        // free.
        if (started_) {
            BASS_Stop();
            BASS_Free();
        }
    }
    // A copy would stop and free the library a second time when it was destroyed.
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

    // Names the first step that failed, or gives nullptr when the session can be used. The order
    // matters: a wrong version also leaves started_ false, and would otherwise be reported as a
    // device problem.
    const char* problem() const {
        if (!versionOk_)
            return "the audio library is not version 2.3";
        if (!started_)
            return "the audio device could not be initialised";
        if (!BassLoaded)
            return "the audio library functions could not be bound";
        return nullptr;
    }

private:
    bool versionOk_ = false;
    bool started_ = false;
};

int runSamples(const std::string& file, bool hex, const std::string& outFile, bool json) {
    AudioSession session;
    if (const char* problem = session.problem()) {
        std::cerr << "ravlo samples: " << problem << '\n';
        return kExitFailure;
    }
    TSampleCache cache;
    ExtractSamples(file, cache);
    // Happens even when no samples were found, which leaves an empty file behind.
    if (!outFile.empty()) {
        std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(cache.data()), static_cast<std::streamsize>(cache.size()));
        // Also catches a file that could not be opened, because writing to such a stream leaves it
        // in its failed state.
        if (!out) {
            std::cerr << "ravlo samples: cannot write " << outFile << '\n';
            return kExitFailure;
        }
    }
    if (json) {
        nlohmann::json result{{"file", file}, {"length", cache.size()}};
        if (hex)
            result["hex"] = hexBytes(cache, 0, cache.size());
        std::cout << result.dump(2) << '\n';
    } else {
        std::cout << "Length: " << cache.size() << '\n';
        // 40 bytes come out as one line of 32 and one of 8, whereas the JSON form holds them all
        // in a single string.
        if (hex)
            for (std::size_t i = 0; i < cache.size(); i += kHexBytesPerLine)
                std::cout << hexBytes(cache, i, kHexBytesPerLine) << '\n';
    }
    // An empty result is still printed, with length 0, before the exit code reports it as a
    // failure.
    return cache.empty() ? kExitFailure : kExitSuccess;
}

} // namespace

void addSamplesCommand(CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("samples", "Extract an audio file's sample picture: (left, right) level pairs");
    struct Options {
        std::string file;
        std::string out;
        bool hex = false;
        bool json = false;
    };
    // Shared with the callback, because parsing fills it after this function has returned.
    auto options = std::make_shared<Options>();
    cmd->add_option("FILE", options->file, "Audio file to decode")->required();
    cmd->add_flag("--hex", options->hex, "Also print the bytes in hexadecimal");
    cmd->add_option("--out", options->out, "Write the raw sample picture to this file");
    cmd->add_flag("--json", options->json, "Print the result as JSON");
    cmd->callback([options, &exitCode] {
        exitCode = runSamples(options->file, options->hex, options->out, options->json);
    });
}

} // namespace ravlo::cli
