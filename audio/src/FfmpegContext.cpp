// SPDX-License-Identifier: MIT

#include "FfmpegContext.h"

#include "LeadingTags.h"

#include <algorithm>
#include <mutex>
#include <string_view>

namespace ravlo::audio::detail {

namespace {

// How far the demuxer may read without yielding a packet of the stream:
// while opening, and from one packet to the next. A real packet is a few
// kilobytes; a container interleaving a high-rate video stream puts a few
// megabytes between two audio packets. Past it the bytes are taken to end,
// which also bounds what a parser gathers while searching for a frame.
constexpr std::int64_t kReadBudgetBytes = 16 << 20;
constexpr int kIoBufferBytes = 1 << 15;

// FFmpeg's own probing limits, stated so a changed default cannot lift
// them: the bytes read to guess the format, the bytes and the stream time
// read to find the stream's parameters.
constexpr const char* kFormatProbeBytes = "1048576";
constexpr const char* kProbeBytes = "5000000";
constexpr const char* kAnalyzeMicroseconds = "5000000";

struct IoFreer {
    void operator()(AVIOContext* p) const {
        av_freep(&p->buffer);
        avio_context_free(&p);
    }
};

// Demuxers that synthesise their audio (tracker modules, game-console
// music) play a few kilobytes for hours, and some loop for ever: modules
// are played by the module path, which ends a song where it would repeat.
bool synthesises(const AVInputFormat& format) {
    const std::string_view name = format.name;
    return name == "libopenmpt" || name == "libgme";
}

// The largest single allocation FFmpeg may make. Some demuxers allocate
// what a header declares before reading it (a WAV's LIST/INFO chunk: a
// 250-byte file asked for 1.6 GB); no buffer an audio stream needs comes
// near this: packets and frames are kilobytes, a FLAC picture is at most
// 16 MiB, a parser holds at most the read budget.
constexpr std::size_t kMostAllocationBytes = std::size_t{64} << 20;

void limitAllocations() {
    static std::once_flag once;
    std::call_once(once, [] { av_max_alloc(kMostAllocationBytes); });
}

int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

} // namespace

// The bytes from `base` on, as FFmpeg reads them.
class InputIo {
public:
    InputIo(std::unique_ptr<std::istream> in, std::int64_t base, std::int64_t size)
        : in_(std::move(in)), base_(base), size_(size) {}

    bool init() {
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
        if (!buffer) {
            return false;
        }
        io_.reset(avio_alloc_context(buffer, kIoBufferBytes, 0, this, &InputIo::read, nullptr,
                                     &InputIo::seek));
        if (!io_) {
            av_free(buffer);
            return false;
        }
        in_->clear();
        in_->seekg(base_);
        return static_cast<bool>(*in_);
    }
    AVIOContext* context() const { return io_.get(); }
    void renew() { budget_ = kReadBudgetBytes; }

private:
    static int read(void* opaque, std::uint8_t* buffer, int size) {
        auto& self = *static_cast<InputIo*>(opaque);
        const auto want = static_cast<std::streamsize>(std::min<std::int64_t>(size, self.budget_));
        if (want <= 0) {
            return AVERROR_EOF;
        }
        self.in_->read(reinterpret_cast<char*>(buffer), want);
        const auto got = self.in_->gcount();
        if (got <= 0) {
            return AVERROR_EOF;
        }
        self.budget_ -= got;
        return static_cast<int>(got);
    }
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto& self = *static_cast<InputIo*>(opaque);
        const std::int64_t length = self.size_ - self.base_;
        if (whence & AVSEEK_SIZE) {
            return length;
        }
        std::int64_t target = offset;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            self.in_->clear();
            target += static_cast<std::int64_t>(self.in_->tellg()) - self.base_;
            break;
        case SEEK_END:
            target += length;
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (target < 0 || target > length) {
            return AVERROR(EINVAL);
        }
        self.in_->clear();
        self.in_->seekg(self.base_ + target);
        return *self.in_ ? target : AVERROR(EIO);
    }

    std::unique_ptr<std::istream> in_;
    std::int64_t base_;
    std::int64_t size_;
    std::int64_t budget_ = kReadBudgetBytes;
    std::unique_ptr<AVIOContext, IoFreer> io_;
};

AudioInput::AudioInput() = default;
AudioInput::AudioInput(AudioInput&&) noexcept = default;
AudioInput& AudioInput::operator=(AudioInput&&) noexcept = default;
AudioInput::~AudioInput() {
    format_.reset(); // it reads through io_ until closed
}

void AudioInput::packetArrived() {
    if (io_) {
        io_->renew();
    }
}

AudioInput OpenAudioInput(const ByteSource& bytes) {
    limitAllocations();
    AudioInput input;
    auto in = bytes.open();
    if (!in) {
        return input;
    }
    in->seekg(0, std::ios::end);
    const auto size = static_cast<std::int64_t>(in->tellg());
    if (!*in || size <= 0) {
        return input;
    }
    const auto base = EndOfParsableLeadingTags(*in);
    if (!base) {
        return input;
    }
    const std::int64_t start = *base;
    if (start >= size) {
        return input;
    }
    input.io_ = std::make_unique<InputIo>(std::move(in), start, size);
    if (!input.io_->init()) {
        return {};
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        return {};
    }
    raw->pb = input.io_->context();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->io_open = refuseNestedOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "formatprobesize", kFormatProbeBytes, 0);
    av_dict_set(&options, "probesize", kProbeBytes, 0);
    av_dict_set(&options, "analyzeduration", kAnalyzeMicroseconds, 0);
    // The seek index FFmpeg builds while reading is never used (channels
    // only read forward), yet growing it costs a reallocation per few
    // packets; a small cap keeps it cheap.
    av_dict_set(&options, "max_index_size", "4096", 0);
    // On failure the context is freed and `raw` set to null.
    const int rc = avformat_open_input(&raw, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        return {};
    }
    input.format_.reset(raw);
    if (!raw->iformat || synthesises(*raw->iformat) ||
        avformat_find_stream_info(raw, nullptr) < 0) {
        return {};
    }
    return input;
}

std::int64_t ToFrames(std::int64_t ts, AVRational timeBase, int sampleRate) {
    return av_rescale_q(ts, timeBase, AVRational{1, sampleRate});
}

} // namespace ravlo::audio::detail
