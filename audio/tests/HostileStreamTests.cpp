// SPDX-License-Identifier: MIT
//
// Streams opened from crafted bytes: tags in front that FFmpeg's own reader
// would trust, bytes that never form a packet, an info header that lies.
// The stream is opened directly, over bytes the test counts as they are read.

#include "FfmpegContext.h"
#include "FfmpegStream.h"
#include "Mp3InfoHeader.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/HostileId3.h"
#include "testsupport/ModWriter.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <streambuf>
#include <sys/resource.h>

namespace ravlo::test {
namespace {

using audio::ByteSource;

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> shortMp3() {
    AudioRecipe recipe;
    recipe.format = AudioFormat::Mp3Cbr; // with a LAME info header
    recipe.seconds = 3.0;
    recipe.amplitude = 0.5;
    return fileBytes(AudioFixture(recipe));
}

// `prefix`, then zeros up to `size` bytes, made as they are read: a file far
// larger than any test could write. Counts the bytes handed out, and hands
// out no more than kSourceGivesUp in all, so a reader that would go on to
// the end fails the test's bound rather than keeping it running.
constexpr std::int64_t kSourceGivesUp = std::int64_t{1} << 30;

class ZeroTailSource final : public ByteSource {
public:
    ZeroTailSource(std::vector<std::uint8_t> prefix, std::int64_t size)
        : prefix_(std::move(prefix)), size_(size) {}
    std::unique_ptr<std::istream> open() const override { return std::make_unique<Stream>(*this); }
    std::int64_t bytesRead() const { return read_; }

private:
    class Buf final : public std::streambuf {
    public:
        explicit Buf(const ZeroTailSource& source) : source_(source) {}

    protected:
        int_type underflow() override {
            if (at_ >= source_.size_ || source_.read_ >= kSourceGivesUp) {
                return traits_type::eof();
            }
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(
                static_cast<std::int64_t>(chunk_.size()), source_.size_ - at_));
            std::fill_n(chunk_.begin(), n, '\0');
            const auto& prefix = source_.prefix_;
            if (at_ < static_cast<std::int64_t>(prefix.size())) {
                const auto from = static_cast<std::size_t>(at_);
                std::copy_n(prefix.begin() + static_cast<std::ptrdiff_t>(from),
                            std::min(n, prefix.size() - from), chunk_.begin());
            }
            setg(chunk_.data(), chunk_.data(), chunk_.data() + n);
            at_ += static_cast<std::int64_t>(n);
            source_.read_ += static_cast<std::int64_t>(n);
            return traits_type::to_int_type(chunk_[0]);
        }
        pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                         std::ios_base::openmode) override {
            const std::int64_t here = at_ - (egptr() - gptr());
            const std::int64_t base = dir == std::ios_base::beg   ? 0
                                      : dir == std::ios_base::cur ? here
                                                                  : source_.size_;
            return seekpos(pos_type(base + off), std::ios_base::in);
        }
        pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
            const off_type to = pos;
            if (to < 0 || to > source_.size_) {
                return pos_type(off_type(-1));
            }
            at_ = to;
            setg(chunk_.data(), chunk_.data(), chunk_.data());
            return pos;
        }

    private:
        const ZeroTailSource& source_;
        std::array<char, 1 << 16> chunk_{};
        std::int64_t at_ = 0;
    };
    class Stream final : public std::istream {
    public:
        explicit Stream(const ZeroTailSource& source) : std::istream(nullptr), buf_(source) {
            rdbuf(&buf_);
        }

    private:
        Buf buf_;
    };

    std::vector<std::uint8_t> prefix_;
    std::int64_t size_;
    mutable std::atomic<std::int64_t> read_{0};
};

std::vector<float> decodeAll(audio::FrameSource& stream) {
    std::vector<float> all;
    std::vector<float> buffer(4096 * stream.channels());
    while (const std::size_t got = stream.read(buffer.data(), 4096)) {
        all.insert(all.end(), buffer.begin(),
                   buffer.begin() + static_cast<std::ptrdiff_t>(got * stream.channels()));
    }
    return all;
}

struct Decoded {
    std::int64_t length;
    std::vector<float> samples;
};

Decoded decodeBytes(const std::vector<std::uint8_t>& bytes) {
    const auto source = audio::MemoryBytes(bytes);
    auto stream = audio::OpenFfmpegStream(*source, true);
    if (!stream) {
        return {-1, {}};
    }
    const std::int64_t length = stream->lengthFrames();
    return {length, decodeAll(*stream)};
}

// Inflated, each PRIV frame would take 256 MiB; FFmpeg's tag reader, had it
// seen them, would have kept the title as the file's metadata.
TEST(HostileStream, TheDemuxerNeverSeesTheLeadingTags) {
    const auto audioBytes = shortMp3();
    const Decoded plain = decodeBytes(audioBytes);
    ASSERT_GT(plain.length, 0);
    ASSERT_EQ(static_cast<std::int64_t>(plain.samples.size()), plain.length * 2);

    for (const int frames : {1, 3}) {
        SCOPED_TRACE(frames);
        auto bytes = CompressedPrivTag("crafted", frames, (1u << 28) - 1, 1 << 20);
        const auto tagBytes = bytes.size();
        bytes.insert(bytes.end(), audioBytes.begin(), audioBytes.end());
        // A second tag right behind the first is skipped as well.
        auto twice = CompressedPrivTag("second", 1, (1u << 28) - 1, 1 << 16);
        twice.insert(twice.end(), bytes.begin(), bytes.end());
        for (const auto* input : {&bytes, &twice}) {
            const auto source = audio::MemoryBytes(*input);
            const auto opened = audio::detail::OpenAudioInput(*source);
            ASSERT_TRUE(opened);
            EXPECT_EQ(av_dict_get(opened->metadata, "title", nullptr, 0), nullptr);
            const Decoded tagged = decodeBytes(*input);
            EXPECT_EQ(tagged.length, plain.length);
            EXPECT_EQ(tagged.samples, plain.samples);
        }

        // A tag that runs past the end would be read by FFmpeg as
        // everything behind its header: refused.
        std::vector<std::uint8_t> cut(bytes.begin(),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(tagBytes / 2));
        EXPECT_EQ(decodeBytes(cut).length, -1);
    }
}

// Bytes that never form a packet are read only a bounded way: a terabyte of
// zeros named like an MP3 is refused, and one behind real audio ends the
// stream, with the audio decoded whole.
TEST(HostileStream, BytesThatFormNoPacketAreReadOnlySoFar) {
    constexpr std::int64_t kTerabyte = std::int64_t{1} << 40;
    constexpr std::int64_t kMostRead = std::int64_t{64} << 20;
    {
        ZeroTailSource zeros({}, kTerabyte);
        EXPECT_EQ(audio::OpenFfmpegStream(zeros, true), nullptr);
        EXPECT_LT(zeros.bytesRead(), kMostRead);
    }
    const auto audioBytes = shortMp3();
    const Decoded plain = decodeBytes(audioBytes);
    for (const bool preScan : {false, true}) {
        SCOPED_TRACE(preScan);
        ZeroTailSource tail(audioBytes, kTerabyte);
        auto stream = audio::OpenFfmpegStream(tail, preScan);
        ASSERT_NE(stream, nullptr);
        const auto samples = decodeAll(*stream);
        ASSERT_GE(samples.size(), plain.samples.size());
        EXPECT_TRUE(std::equal(plain.samples.begin(), plain.samples.end(), samples.begin()));
        EXPECT_LT(tail.bytesRead(), 3 * kMostRead);
    }
}

// One flipped bit makes the frame count of a 3 s file 1,073,741,940: more
// frames than its bytes could hold, so the stream is counted instead.
TEST(HostileStream, AnInfoHeaderCountingMoreFramesThanTheBytesHoldIsNotTrusted) {
    const auto audioBytes = shortMp3();
    const Decoded plain = decodeBytes(audioBytes);
    auto flipped = audioBytes;
    const std::string info = "Info";
    const auto at = std::search(flipped.begin(), flipped.end(), info.begin(), info.end());
    ASSERT_NE(at, flipped.end());
    const auto count = at + 8; // behind the flags
    ASSERT_EQ((*count & 0x40), 0);
    *count |= 0x40;

    const auto head = [](const std::vector<std::uint8_t>& b) {
        return std::span<const std::uint8_t>(b.data(), std::min<std::size_t>(512, b.size()));
    };
    ASSERT_TRUE(audio::Mp3InfoLength(head(audioBytes), audioBytes.size()).has_value());
    EXPECT_FALSE(audio::Mp3InfoLength(head(flipped), flipped.size()).has_value());
    // Without the count FFmpeg trims no padding at the end: the counted
    // length is what it decodes, the plain file's audio and a frame more.
    const Decoded decoded = decodeBytes(flipped);
    EXPECT_EQ(decoded.length, FfmpegDecodedFrames(WriteFixtureFile("flipped.mp3", flipped)));
    EXPECT_EQ(static_cast<std::int64_t>(decoded.samples.size()), decoded.length * 2);
    EXPECT_GE(decoded.length, plain.length);
    EXPECT_LE(decoded.length, plain.length + 1152);
    EXPECT_TRUE(std::equal(plain.samples.begin(), plain.samples.end(), decoded.samples.begin()));
}

// FFmpeg's own module and game-music demuxers play a few kilobytes for
// hours; a module the module path did not take (here behind a tag) is no
// stream either.
TEST(HostileStream, ASynthesisedSongIsNoStream) {
    auto bytes = CompressedPrivTag("module", 0, 0, 0);
    const auto module = MakeTrackerModule();
    bytes.insert(bytes.end(), module.begin(), module.end());
    EXPECT_EQ(decodeBytes(bytes).length, -1);
}

std::int64_t peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

void putLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A WAV whose LIST/INFO chunk declares 768 MiB of text it does not hold:
// FFmpeg's reader allocates (and zeroes) what the chunk declares, before
// reading, unless its allocations are bounded. The process's peak memory
// is the witness: it grows by far less than the declared size.
TEST(HostileStream, AChunkDeclaringMoreThanTheFileHoldsAllocatesNoMore) {
    constexpr std::uint32_t kDeclared = 0x30000000;
    std::vector<std::uint8_t> body = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    putLe32(body, 16);
    for (const std::uint8_t b : {1, 0, 2, 0}) {
        body.push_back(b); // PCM, two channels
    }
    putLe32(body, 8000);
    putLe32(body, 16000);
    for (const std::uint8_t b : {2, 0, 8, 0}) {
        body.push_back(b);
    }
    for (const char c : std::string("LIST")) {
        body.push_back(static_cast<std::uint8_t>(c));
    }
    putLe32(body, 0xF0000000);
    for (const char c : std::string("INFOISFT")) {
        body.push_back(static_cast<std::uint8_t>(c));
    }
    putLe32(body, kDeclared);
    body.insert(body.end(), {'r', 'a', 'v', 'l', 'o'});
    std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F'};
    putLe32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());

    const std::int64_t before = peakResidentBytes();
    decodeBytes(file);
    EXPECT_LT(peakResidentBytes() - before, std::int64_t{kDeclared} / 4);
}

} // namespace
} // namespace ravlo::test
