// SPDX-License-Identifier: MIT

#pragma once

// Audio fixture files for tests, made at test time by the real encoders
// (ffmpeg, lame, flac, sox) into one temporary folder per process. Each
// distinct fixture is made once per process and then reused; the folder is
// removed when the process ends. Thread-safe.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ravlo::test {

enum class AudioFormat {
    WavPcm16,     // 16-bit PCM WAV (ffmpeg)
    WavFloat,     // 32-bit float WAV, the exact generated samples (ffmpeg)
    Aiff,         // 16-bit AIFF (sox)
    Mp3Cbr,       // 128 kbit/s with a LAME info header (lame)
    Mp3Vbr,       // VBR with a LAME/Xing header (lame -V 4)
    Mp3NoInfo,    // CBR without any info header (lame -t)
    Mp3VbrNoInfo, // VBR without any info header (lame -V 4 -t), not among AllFormats()
    Mp3Lavf, // 128 kbit/s through FFmpeg's muxer, which writes a Xing header with its own LAME tag
    Mp3LavfNoXing, // the same with -write_xing 0
    Mp2,           // MPEG-1 Layer II (ffmpeg)
    Mp1,           // MPEG-1 Layer I, written by our own encoder (see Mp1Writer.h)
    Flac,          // (flac)
    Flac24,        // 24-bit (flac), not among AllFormats()
    AacAdts,       // raw AAC in ADTS frames (ffmpeg)
    M4a,           // AAC in an MP4 container (ffmpeg)
    Vorbis,        // Ogg Vorbis (ffmpeg, libvorbis)
    Opus,          // Ogg Opus (ffmpeg, libopus)
};

std::string FormatName(AudioFormat format);
std::vector<AudioFormat> AllFormats();

enum class Signal {
    Sine,    // amplitude * sin(2 pi frequency t), every channel alike
    Silence, // digital zero
    Noise,   // white noise of peak `amplitude`, independent per channel
};

struct AudioRecipe {
    AudioFormat format = AudioFormat::WavFloat;
    Signal signal = Signal::Sine;
    double seconds = 1.0;
    std::int64_t frames = 0; // when positive: exactly this many frames, overriding seconds
    int channels = 2;        // 6 gives a 5.1 layout
    int rate = 44100;
    double amplitude = 1.0;
    double frequency = 1000.0;
};

// The fixture's path; made on first use. Throws std::runtime_error when an
// encoder fails.
std::filesystem::path AudioFixture(const AudioRecipe& recipe);

// A sine fixture copied to `path` (for tests that need the file in a place
// of their own, e.g. next to a database).
void MakeSine(const std::filesystem::path& path, AudioFormat format, double seconds, int channels,
              int rate, double amplitude);

// The per-process temporary folder the fixtures live in.
std::filesystem::path FixtureDir();

// A new file in FixtureDir() holding `bytes`.
std::filesystem::path WriteFixtureFile(const std::string& name,
                                       const std::vector<std::uint8_t>& bytes);

// Frames ffmpeg's command-line decoder yields for `path` (the oracle for
// decoded lengths); -1 when it cannot decode the file.
std::int64_t FfmpegDecodedFrames(const std::filesystem::path& path);

// Runs a program without a shell; true when it exits with status 0.
// Standard output goes to `stdoutPath` when given, otherwise nowhere.
bool RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& stdoutPath = {});

} // namespace ravlo::test
