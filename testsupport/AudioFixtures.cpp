// SPDX-License-Identifier: MIT

#include "testsupport/AudioFixtures.h"

#include "testsupport/Mp1Writer.h"
#include "testsupport/ScratchDir.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ravlo::test {

namespace {

// The lock guards both the map and the counter.
struct FixtureCache {
    std::mutex lock;
    std::map<std::string, fs::path> made;
    int counter = 0;
};

FixtureCache& cache() {
    static FixtureCache c;
    return c;
}

// FFmpeg's name for a channel layout. Other counts use its count-only form, so 4 gives "4c".
std::string layoutName(int channels) {
    switch (channels) {
    case 1:
        return "mono";
    case 2:
        return "stereo";
    case 6:
        return "5.1";
    default:
        return std::to_string(channels) + "c";
    }
}

// Seventeen significant digits tell two different doubles apart, so nearly equal recipes get
// separate keys and the value survives the trip through text: 0.1 becomes 0.10000000000000001.
std::string fmt(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

// A field added to AudioRecipe must be added here too, or recipes differing only in it would share
// one file. Seconds and frames both count, so one second and the equal 44100 frames are made
// separately.
std::string key(const AudioRecipe& s) {
    std::ostringstream k;
    k << FormatName(s.format) << '-' << static_cast<int>(s.signal) << '-' << fmt(s.seconds) << '-'
      << s.frames << '-' << s.channels << '-' << s.rate << '-' << fmt(s.amplitude) << '-'
      << fmt(s.frequency);
    return k.str();
}

// The lavfi source of the signal, one expression per channel.
std::string sourceGraph(const AudioRecipe& s) {
    std::string expr;
    switch (s.signal) {
    case Signal::Sine:
        expr = fmt(s.amplitude) + "*sin(2*PI*" + fmt(s.frequency) + "*t)";
        break;
    case Signal::Silence:
        expr = "0";
        break;
    case Signal::Noise:
        break;
    }
    std::string exprs;
    for (int ch = 0; ch < s.channels; ++ch) {
        if (ch) {
            exprs += '|';
        }
        exprs += s.signal == Signal::Noise
                     ? fmt(s.amplitude) + "*(2*random(" + std::to_string(ch) + ")-1)"
                     : expr;
    }
    const std::int64_t frames =
        s.frames > 0 ? s.frames : static_cast<std::int64_t>(s.seconds * s.rate + 0.5);
    return "aevalsrc=exprs=" + exprs + ":s=" + std::to_string(s.rate) +
           ":c=" + layoutName(s.channels) + ",atrim=end_sample=" + std::to_string(frames);
}

void run(const std::vector<std::string>& argv) {
    if (!RunProgram(argv)) {
        std::string line;
        for (const auto& a : argv) {
            line += a + ' ';
        }
        throw std::runtime_error("fixture command failed: " + line);
    }
}

// With -nostdin and -y ffmpeg neither reads the terminal nor asks before overwriting, so a test
// cannot hang on a question.
std::vector<std::string> ffmpeg(std::vector<std::string> args) {
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// The caller must hold the cache lock, since the counter is raised here without taking it. One
// counter serves all stems, so a source and its encoded file get different numbers.
fs::path newPath(const std::string& stem, const std::string& ext) {
    auto& c = cache();
    return FixtureDir() / (stem + "-" + std::to_string(++c.counter) + ext);
}

fs::path makeFixture(const AudioRecipe& s) {
    if (s.format == AudioFormat::Mp1) {
        // The hand-made Layer I stream has a fixed shape; the length counts.
        const std::int64_t frames =
            s.frames > 0 ? s.frames : static_cast<std::int64_t>(s.seconds * kMp1Rate + 0.5);
        const int mpegFrames = static_cast<int>((frames + kMp1FrameSamples - 1) / kMp1FrameSamples);
        const fs::path out = newPath("layer1", ".mp1");
        std::ofstream file(out, std::ios::binary);
        const auto bytes = MakeLayerOneStream(mpegFrames, s.signal != Signal::Silence);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return out;
    }
    const fs::path source = newPath("source", ".wav");
    const std::string sampleFormat = s.format == AudioFormat::WavFloat ? "pcm_f32le"
                                     : s.format == AudioFormat::Flac24 ? "pcm_s24le"
                                                                       : "pcm_s16le";
    run(ffmpeg({"-f", "lavfi", "-i", sourceGraph(s), "-c:a", sampleFormat, source.string()}));
    const std::string stereoMode = s.channels == 1 ? "m" : "j";
    switch (s.format) {
    case AudioFormat::WavPcm16:
    case AudioFormat::WavFloat:
        return source;
    case AudioFormat::Aiff: {
        const fs::path out = newPath("sox", ".aiff");
        run({"sox", source.string(), "-b", "16", out.string()});
        return out;
    }
    case AudioFormat::Mp3Cbr:
    case AudioFormat::Mp3Vbr:
    case AudioFormat::Mp3NoInfo:
    case AudioFormat::Mp3VbrNoInfo: {
        const fs::path out = newPath("lame", ".mp3");
        std::vector<std::string> argv{"lame", "--quiet", "-m", stereoMode};
        if (s.format == AudioFormat::Mp3Vbr || s.format == AudioFormat::Mp3VbrNoInfo) {
            argv.insert(argv.end(), {"-V", "4"});
        } else {
            argv.insert(argv.end(), {"-b", "128"});
        }
        if (s.format == AudioFormat::Mp3NoInfo || s.format == AudioFormat::Mp3VbrNoInfo) {
            argv.push_back("-t");
        }
        argv.insert(argv.end(), {source.string(), out.string()});
        run(argv);
        return out;
    }
    case AudioFormat::Mp3Lavf:
    case AudioFormat::Mp3LavfNoXing: {
        const fs::path out = newPath("lavf", ".mp3");
        std::vector<std::string> args{"-i", source.string(), "-c:a", "libmp3lame", "-b:a", "128k"};
        if (s.format == AudioFormat::Mp3LavfNoXing) {
            args.insert(args.end(), {"-write_xing", "0"});
        }
        args.push_back(out.string());
        run(ffmpeg(args));
        return out;
    }
    case AudioFormat::Flac:
    case AudioFormat::Flac24: {
        const fs::path out = newPath("flac", ".flac");
        run({"flac", "--silent", "--force", "-o", out.string(), source.string()});
        return out;
    }
    case AudioFormat::Mp2: {
        const fs::path out = newPath("layer2", ".mp2");
        run(ffmpeg({"-i", source.string(), "-c:a", "mp2", "-b:a", "192k", out.string()}));
        return out;
    }
    case AudioFormat::AacAdts: {
        const fs::path out = newPath("adts", ".aac");
        run(ffmpeg(
            {"-i", source.string(), "-c:a", "aac", "-b:a", "128k", "-f", "adts", out.string()}));
        return out;
    }
    case AudioFormat::M4a: {
        const fs::path out = newPath("mp4", ".m4a");
        run(ffmpeg({"-i", source.string(), "-c:a", "aac", "-b:a", "128k", out.string()}));
        return out;
    }
    case AudioFormat::Vorbis: {
        const fs::path out = newPath("vorbis", ".ogg");
        run(ffmpeg({"-i", source.string(), "-c:a", "libvorbis", "-q:a", "3", out.string()}));
        return out;
    }
    case AudioFormat::Opus: {
        const fs::path out = newPath("opus", ".opus");
        run(ffmpeg({"-i", source.string(), "-c:a", "libopus", "-b:a", "96k", out.string()}));
        return out;
    }
    case AudioFormat::Mp1:
        break;
    }
    throw std::runtime_error("unknown fixture format");
}

} // namespace

std::string FormatName(AudioFormat format) {
    switch (format) {
    case AudioFormat::WavPcm16:
        return "WavPcm16";
    case AudioFormat::WavFloat:
        return "WavFloat";
    case AudioFormat::Aiff:
        return "Aiff";
    case AudioFormat::Mp3Cbr:
        return "Mp3Cbr";
    case AudioFormat::Mp3Vbr:
        return "Mp3Vbr";
    case AudioFormat::Mp3NoInfo:
        return "Mp3NoInfo";
    case AudioFormat::Mp3VbrNoInfo:
        return "Mp3VbrNoInfo";
    case AudioFormat::Mp3Lavf:
        return "Mp3Lavf";
    case AudioFormat::Mp3LavfNoXing:
        return "Mp3LavfNoXing";
    case AudioFormat::Mp2:
        return "Mp2";
    case AudioFormat::Mp1:
        return "Mp1";
    case AudioFormat::Flac:
        return "Flac";
    case AudioFormat::Flac24:
        return "Flac24";
    case AudioFormat::AacAdts:
        return "AacAdts";
    case AudioFormat::M4a:
        return "M4a";
    case AudioFormat::Vorbis:
        return "Vorbis";
    case AudioFormat::Opus:
        return "Opus";
    }
    return "Unknown";
}

// Kept by hand: a new enumerator has to be added here as well as in FormatName and makeFixture.
std::vector<AudioFormat> AllFormats() {
    return {AudioFormat::WavPcm16, AudioFormat::WavFloat,      AudioFormat::Aiff,
            AudioFormat::Mp3Cbr,   AudioFormat::Mp3Vbr,        AudioFormat::Mp3NoInfo,
            AudioFormat::Mp3Lavf,  AudioFormat::Mp3LavfNoXing, AudioFormat::Mp2,
            AudioFormat::Mp1,      AudioFormat::Flac,          AudioFormat::AacAdts,
            AudioFormat::M4a,      AudioFormat::Vorbis,        AudioFormat::Opus};
}

fs::path FixtureDir() {
    static ScratchDir folder(ScratchPlace::systemTemp, "ravlo-audio");
    return folder.path();
}

fs::path AudioFixture(const AudioRecipe& recipe) {
    auto& c = cache();
    std::lock_guard guard(c.lock);
    const std::string k = key(recipe);
    if (auto it = c.made.find(k); it != c.made.end()) {
        return it->second;
    }
    fs::path made = makeFixture(recipe);
    c.made.emplace(k, made);
    return made;
}

void MakeSine(const fs::path& path, AudioFormat format, double seconds, int channels, int rate,
              double amplitude) {
    AudioRecipe recipe;
    recipe.format = format;
    recipe.seconds = seconds;
    recipe.channels = channels;
    recipe.rate = rate;
    recipe.amplitude = amplitude;
    // Working on a copy leaves the cached file unchanged for later callers of the same recipe.
    fs::copy_file(AudioFixture(recipe), path, fs::copy_options::overwrite_existing);
}

fs::path WriteFixtureFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    fs::path out;
    {
        std::lock_guard guard(cache().lock);
        // The number goes in front, so equal names stay apart and the extension is kept.
        out = FixtureDir() / (std::to_string(++cache().counter) + "-" + name);
    }
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return out;
}

std::int64_t FfmpegDecodedFrames(const fs::path& path) {
    fs::path raw;
    {
        std::lock_guard guard(cache().lock);
        raw = newPath("decoded", ".f32");
    }
    // Mono output: one float per frame whatever the layout.
    if (!RunProgram(ffmpeg({"-i", path.string(), "-vn", "-ac", "1", "-f", "f32le", "-c:a",
                            "pcm_f32le", raw.string()}))) {
        return -1;
    }
    const auto bytes = static_cast<std::int64_t>(fs::file_size(raw));
    fs::remove(raw);
    return bytes / 4;
}

bool RunProgram(const std::vector<std::string>& argv, const fs::path& stdoutPath) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        const std::string out = stdoutPath.empty() ? std::string("/dev/null") : stdoutPath.string();
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            close(fd);
        }
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0) {
            dup2(in, STDIN_FILENO);
            close(in);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace ravlo::test
