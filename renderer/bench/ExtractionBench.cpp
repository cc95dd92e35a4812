// SPDX-License-Identifier: MIT
//
// Extraction speed and memory, as ratios against a baseline measured in the
// same run (the machine is shared, so absolute times say little):
//  - speed: sample extraction in-process against FFmpeg decoding the same
//    file to float in-process, on 5-minute 44.1 kHz stereo MP3, FLAC and AAC
//    files (RAVLO_BENCH_MINUTES="5 60" adds 60-minute ones: the 5-minute file
//    looped by ffmpeg without re-encoding, timed in-process only). "fft floor" is what the
//    transforms alone would add: FFTW running the file's 512-point transforms with nothing else,
//    over the same baseline; "extract/floor" sets extraction against decode + transforms;
//  - `ravlo samples` as a process, against the same in-process baseline and
//    against the `ffmpeg` program decoding the file to raw float: both
//    processes pay for loading FFmpeg's libraries (~80 ms), which the
//    in-process baseline never does;
//  - memory: peak RSS of a process extracting a 60-minute MP3, against the
//    same process that only starts the library.
// Each timing is the median CPU time of interleaved runs. Not run by CTest.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "audio/bass.h"
#include "renderer/BASSSampler.h"
#include "renderer/Ravlo.h"
#include "testsupport/AudioFixtures.h"

#include <fftw3.h>

namespace fs = std::filesystem;
using namespace ravlo::test;

namespace {

// RAVLO_BENCH_RUNS overrides, e.g. 1 under callgrind, whose instruction
// counts repeat where the shared machine's timings do not.
int runs() {
    const char* value = std::getenv("RAVLO_BENCH_RUNS");
    const int n = value ? std::atoi(value) : 0;
    return n > 0 ? n : 7;
}

// The long files take a minute a run; RAVLO_BENCH_LONG_RUNS, default 3.
int longRuns() {
    const char* value = std::getenv("RAVLO_BENCH_LONG_RUNS");
    const int n = value ? std::atoi(value) : 0;
    return n > 0 ? n : 3;
}

std::vector<int> minuteList() {
    const char* value = std::getenv("RAVLO_BENCH_MINUTES");
    std::vector<int> minutes;
    for (const char* p = value ? value : ""; *p;) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p) {
            ++p;
            continue;
        }
        if (n > 0 && n % 5 == 0) {
            minutes.push_back(static_cast<int>(n));
        }
        p = end;
    }
    if (minutes.empty()) {
        minutes.push_back(5);
    }
    return minutes;
}

// The 5-minute file played `copies` times in one file of its own format.
// MP3 and AAC frames are copied (the new MP3 gets a header stating the whole
// length); FLAC is encoded anew, since copied frames would keep the stream
// info of 5 minutes.
fs::path looped(const fs::path& part, int copies) {
    const fs::path out =
        FixtureDir() / ("looped" + std::to_string(copies) + "-" + part.filename().string());
    const bool flac = part.extension() == ".flac";
    if (!fs::exists(out) && !RunProgram({"ffmpeg", "-nostdin", "-y", "-v", "error", "-stream_loop",
                                         std::to_string(copies - 1), "-i", part.string(), "-c:a",
                                         flac ? "flac" : "copy", out.string()})) {
        return {};
    }
    return out;
}

// The baseline: demux, decode and convert to interleaved float, nothing else.
std::int64_t ffmpegDecodeToFloat(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return -1;
    }
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, format->streams[stream]->codecpar);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    SwrContext* swr = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, ctx->sample_rate, &ctx->ch_layout,
                        ctx->sample_fmt, ctx->sample_rate, 0, nullptr);
    swr_init(swr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<float> out;
    std::int64_t frames = 0;
    auto receive = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            out.resize(static_cast<std::size_t>(frame->nb_samples) * 2);
            auto* dst = reinterpret_cast<std::uint8_t*>(out.data());
            frames += swr_convert(swr, &dst, frame->nb_samples,
                                  const_cast<const std::uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(ctx, packet) == 0) {
            receive();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(ctx, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    return frames;
}

// The transforms an extraction of `frames` stereo frames runs: two
// 512-point real FFTs per block, through the plan the library uses.
void fftOnly(std::int64_t frames) {
    constexpr int kSize = 512;
    float* in = fftwf_alloc_real(kSize);
    fftwf_complex* out = fftwf_alloc_complex(kSize / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kSize, in, out, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    // Fresh input for every transform, as the library windows anew each time.
    std::vector<float> source(2 * kSize);
    for (std::size_t n = 0; n < source.size(); ++n) {
        source[n] = static_cast<float>(n % 17) / 17.0f - 0.5f;
    }
    const std::int64_t transforms = 2 * ((frames + kSize - 1) / kSize);
    for (std::int64_t t = 0; t < transforms; ++t) {
        std::copy_n(source.data() + (t % 2) * kSize, kSize, in);
        fftwf_execute(plan);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
}

// CPU seconds of this process and its finished children: on a shared,
// loaded machine wall time mostly measures the other users.
double cpuSeconds() {
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    auto total = [](const rusage& u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    return total(self) + total(children);
}

double seconds(const std::function<void()>& work) {
    const double start = cpuSeconds();
    work();
    return cpuSeconds() - start;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Peak RSS in MiB of a child process running `work`.
double childPeakRssMiB(const std::function<void()>& work) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

fs::path concatenated(const fs::path& part, int copies, const std::string& name) {
    const fs::path out = FixtureDir() / name;
    std::ofstream file(out, std::ios::binary);
    for (int i = 0; i < copies; ++i) {
        std::ifstream in(part, std::ios::binary);
        file << in.rdbuf();
    }
    return out;
}

} // namespace

int main() {
    // The one pass is what these figures measure against the decoders; the
    // segmented decode has its own benchmark (segment-scaling.sh).
    ravlo::SetExtractionThreads(1);
    BASS_Init(-1, 44100, 0, nullptr, nullptr);
    BindBassFunctions();
    if (!BassLoaded) {
        std::fprintf(stderr, "audio library not bound\n");
        return 1;
    }
    const fs::path ravlo = fs::path(RAVLO_BINARY_DIR) / "bin" / "ravlo";
    const bool haveRavlo = fs::exists(ravlo);

    const bool haveFfmpeg = std::system("command -v ffmpeg >/dev/null 2>&1") == 0;

    std::printf("%-7s %4s %9s %9s %9s %9s %9s %9s | %10s %9s %9s\n", "format", "min", "ffmpeg s",
                "extract s", "extract/", "fft floor", "extract/", "ravlo s", "ffmpeg", "ravlo/",
                "ravlo/");
    std::printf("%-7s %4s %9s %9s %9s %9s %9s %9s | %10s %9s %9s\n", "", "", "in-proc", "in-proc",
                "ffmpeg", "/ffmpeg", "floor", "process", "process s", "ffmpeg", "ffmpeg proc");
    for (const int minutes : minuteList()) {
        for (AudioFormat format : {AudioFormat::Mp3Cbr, AudioFormat::Flac, AudioFormat::AacAdts}) {
            AudioRecipe recipe;
            recipe.format = format;
            recipe.signal = Signal::Noise;
            recipe.amplitude = 0.3;
            recipe.seconds = 300;
            const bool whole = minutes == 5;
            const std::string path = whole ? AudioFixture(recipe).string()
                                           : looped(AudioFixture(recipe), minutes / 5).string();
            // Encoder delay and padding make lossy files a little longer.
            const auto expected = static_cast<std::int64_t>(minutes) * 60 * 44100;
            const std::int64_t decoded = ffmpegDecodeToFloat(path);
            if (std::llabs(decoded - expected) > expected / 100) {
                std::fprintf(stderr, "%s: the baseline did not decode the whole file\n",
                             path.c_str());
                return 1;
            }
            // A length taken wrongly from a header would make a fast, wrong run.
            TSampleCache check;
            ExtractSamples(path, check);
            const auto blocks = static_cast<std::int64_t>(check.size() / 2);
            if (std::llabs(blocks - decoded / 512) > decoded / 512 / 100 + 1) {
                std::fprintf(stderr, "%s: extraction gave %lld blocks for %lld frames\n",
                             path.c_str(), static_cast<long long>(blocks),
                             static_cast<long long>(decoded));
                return 1;
            }
            std::vector<double> base, ours, fft, program, ffmpegProgram;
            const bool processes = whole;
            for (int run = 0; run < (whole ? runs() : longRuns()); ++run) {
                base.push_back(seconds([&] { ffmpegDecodeToFloat(path); }));
                ours.push_back(seconds([&] {
                    TSampleCache cache;
                    ExtractSamples(path, cache);
                }));
                fft.push_back(seconds([&] { fftOnly(decoded); }));
                if (haveRavlo && processes) {
                    program.push_back(seconds([&] {
                        RunProgram({ravlo.string(), "samples", path, "--threads", "1"});
                    }));
                }
                if (haveFfmpeg && processes) {
                    ffmpegProgram.push_back(seconds([&] {
                        RunProgram({"ffmpeg", "-nostdin", "-v", "quiet", "-i", path, "-f", "f32le",
                                    "-ac", "2", "-y", "/dev/null"});
                    }));
                }
            }
            const double b = median(base);
            const double o = median(ours);
            const double f = median(fft);
            const double p = program.empty() ? 0.0 : median(program);
            const double q = ffmpegProgram.empty() ? 0.0 : median(ffmpegProgram);
            std::printf("%-7s %4d %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f | %10.3f %9.3f %9.3f\n",
                        FormatName(format).c_str(), minutes, b, o, o / b, 1.0 + f / b, o / (b + f),
                        p, q, p / b, q > 0.0 ? p / q : 0.0);
        }
    }

    // 60 minutes: twelve copies of a 5-minute CBR MP3 without info header.
    AudioRecipe recipe;
    recipe.format = AudioFormat::Mp3NoInfo;
    recipe.signal = Signal::Noise;
    recipe.amplitude = 0.3;
    recipe.seconds = 300;
    const std::string hour = concatenated(AudioFixture(recipe), 12, "hour.mp3").string();
    const double idle = childPeakRssMiB([] {});
    const double extracting = childPeakRssMiB([&] {
        TSampleCache cache;
        ExtractSamples(hour, cache);
    });
    std::printf(
        "60-minute MP3: peak RSS %.1f MiB extracting, %.1f MiB idle (difference %.1f MiB)\n",
        extracting, idle, extracting - idle);
    BASS_Free();
    return 0;
}
