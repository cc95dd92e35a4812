#include "FfmpegContext.h"

#include <sys/stat.h>

namespace ravlo::audio::detail {

FormatPtr OpenLocalInput(const std::string& path) {
    struct stat st {};
    // Directories, devices and fifos are no audio files (and a fifo would block).
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The seek index FFmpeg builds while reading is never used (channels
    // only read forward), yet growing it costs a reallocation per few
    // packets; a small cap keeps it cheap.
    av_dict_set(&options, "max_index_size", "4096", 0);
    AVFormatContext* raw = nullptr;
    // "file:" keeps names with a colon from being read as a protocol.
    const std::string url = "file:" + path;
    const int rc = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0)
        return nullptr;
    return FormatPtr(raw);
}

std::int64_t ToFrames(std::int64_t ts, AVRational timeBase, int sampleRate) {
    return av_rescale_q(ts, timeBase, AVRational{1, sampleRate});
}

} // namespace ravlo::audio::detail
