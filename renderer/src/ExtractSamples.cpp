// SPDX-License-Identifier: MIT

#include "SampleExtraction.h"
#include "SegmentedExtraction.h"
#include "SpectrumLevels.h"
#include "platform/threads/ProcessMessages.h"
#include "renderer/BASSSampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

using ravlo::ExtractionResult;
using ravlo::kMaxSampleCacheBytes;
using ravlo::detail::capLevel;
using ravlo::detail::HandleRelease;
using ravlo::detail::LevelPair;
using ravlo::detail::OpenForDecoding;
using ravlo::detail::RequestData;
using ravlo::detail::SegmentedEnd;
using ravlo::detail::SpectrumLevels;

// Decode only, pre-scan for an exact length, float samples; modules also
// stop at a backward jump so a looping song ends.
constexpr DWORD kMusicFlags =
    BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_MUSIC_STOPBACK | BASS_SAMPLE_FLOAT;
constexpr DWORD kStreamFlags = BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT;
constexpr DWORD kSpectrumRequest = BASS_DATA_FFT512 | BASS_DATA_FFT_INDIVIDUAL;
constexpr DWORD kSampleRequest = BASS_DATA_FLOAT | 1024;
constexpr DWORD kRequestFailed = static_cast<DWORD>(-1);

// Below this many decoded bytes a file is too short for 512-frame spectra.
constexpr std::int64_t kSpectrumModeMinLength = 64000;
// Decoded bytes of one full block of one channel: 512 frames of floats.
constexpr std::int64_t kBlockBytesPerChannel = 512 * 4;
// Two channels of 256 magnitudes plus one spare value that stays 0: the
// left sum of stereo input reads it.
constexpr std::size_t kBufferFloats = 513;
constexpr std::size_t kProgressBytes = 40;

struct Work {
    DWORD handle = 0;
    std::int64_t length = 0;
    std::size_t channels = 2;
    // The cache bytes the length allows: Len / 512 in spectrum mode (room
    // for every block of one or two channels, and to spare), Len + 10 in
    // short mode. A decode that runs past it ends there, as it always did,
    // so stored pictures stay what they were.
    std::uint64_t bound = 0;
    // The most any sample picture may hold; more is an error, not a
    // shorter picture.
    std::size_t limit = ravlo::kMaxSampleCacheBytes;
    float buffer[kBufferFloats] = {};
};

// The decode yields more blocks than a sample picture may hold.
struct TooLong {};

// Appends one (left, right) pair; the cache grows with the decode, so
// memory follows the picture rather than a bound of the length.
void appendPair(Work& work, TSampleCache& cache, std::uint8_t left, std::uint8_t right) {
    if (cache.size() + 2 > work.limit) {
        throw TooLong{};
    }
    cache.push_back(left);
    cache.push_back(right);
}

void storeSpectrumLevels(Work& work, DWORD consumed, TSampleCache& cache) {
    const LevelPair pair = SpectrumLevels(work.buffer, work.channels, consumed);
    appendPair(work, cache, pair.left, pair.right);
}

std::uint8_t sampleLevel(float sample) {
    return capLevel(std::fabs(static_cast<double>(sample)) * 100.0);
}

// Short input: one (left, right) pair per frame, the sample's magnitude
// times 100, then smoothed over each value and its two neighbours in the
// interleaved sequence so single-sample spikes do not dominate.
void storeShortLevels(Work& work, DWORD bytes, TSampleCache& cache) {
    const std::size_t c = std::clamp<std::size_t>(work.channels, 1, 2);
    const std::size_t floats = std::min<std::size_t>(bytes / sizeof(float), 256);
    const std::size_t start = cache.size();
    for (std::size_t frame = 0; frame < floats / c; ++frame) {
        if (cache.size() + 2 > work.bound) {
            break;
        }
        const float* s = &work.buffer[frame * c];
        appendPair(work, cache, sampleLevel(s[0]), sampleLevel(s[c - 1]));
    }
    const std::size_t count = cache.size() - start;
    if (count < 2) {
        return;
    }
    std::uint8_t raw[512];
    std::copy_n(cache.begin() + static_cast<std::ptrdiff_t>(start), count, raw);
    for (std::size_t i = 0; i < count; ++i) {
        unsigned sum = raw[i];
        unsigned terms = 1;
        if (i > 0) {
            sum += raw[i - 1];
            ++terms;
        }
        if (i + 1 < count) {
            sum += raw[i + 1];
            ++terms;
        }
        cache[start + i] = static_cast<std::uint8_t>(sum / terms);
    }
}

bool bindingComplete() {
    const TBassFunctions& f = BassFunctions;
    return f.BASS_MusicLoad && f.BASS_StreamCreateFile && f.BASS_ChannelGetLength &&
           f.BASS_ChannelGetInfo && f.BASS_ChannelIsActive && f.BASS_ChannelGetData &&
           f.BASS_ChannelGetPosition && f.BASS_MusicFree && f.BASS_StreamFree;
}

// Returns false when the decode was cancelled.
bool decodeLoop(Work& work, bool spectrumMode, TSampleCache& cache,
                const ravlo::detail::SampleExtractionHooks& hooks) {
    while (BassFunctions.BASS_ChannelIsActive(work.handle) != 0) {
        std::fill(std::begin(work.buffer), std::end(work.buffer), 0.0f);
        const DWORD result =
            RequestData(work.handle, work.buffer, spectrumMode ? kSpectrumRequest : kSampleRequest);
        if (result == 0) {
            break;
        }
        if (spectrumMode) {
            storeSpectrumLevels(work, result, cache);
        } else {
            storeShortLevels(work, result, cache);
        }
        if (cache.size() + 2 > work.bound) {
            break;
        }
        if (cache.size() % kProgressBytes == 0) {
            if (hooks.cancelled && hooks.cancelled()) {
                return false;
            }
            if (hooks.step) {
                hooks.step(BassFunctions.BASS_ChannelGetPosition(work.handle), work.length);
            }
        }
    }
    return true;
}

// Cache bytes of the whole picture when the length is what it says: a pair
// per block, the last one partial. Division by the block size first keeps
// every length the library can report in range.
std::uint64_t expectedBytes(std::int64_t length, std::size_t channels) {
    const std::int64_t blockBytes =
        kBlockBytesPerChannel * static_cast<std::int64_t>(std::max<std::size_t>(channels, 1));
    const std::int64_t blocks = length / blockBytes + (length % blockBytes != 0 ? 1 : 0);
    return 2 * static_cast<std::uint64_t>(blocks);
}

// Segments of a long recording, when threads may come later and join.
constexpr unsigned kSegmentsToLend = 16;

// Decodes in segments when the length and the threads make it worthwhile;
// `retry` (with the handle back at the start) when the one pass should run.
SegmentedEnd decodeInSegments(const std::string& fileName, Work& work, TSampleCache& cache,
                              const ravlo::detail::SampleExtractionHooks& hooks) {
    const unsigned wanted = hooks.threads > 0 ? hooks.threads : ravlo::ExtractionThreads();
    ravlo::detail::SegmentedDecode decode;
    decode.mayBorrow = ravlo::detail::ExtractionMayBorrow();
    decode.workers = ravlo::detail::WorthwhileWorkers(work.length, work.channels, wanted,
                                                      hooks.minSegmentBlocks);
    // Room for borrowed threads: segments a worker decodes one after the
    // other cost nothing over one pass.
    decode.segments = ravlo::detail::WorthwhileWorkers(
        work.length, work.channels, std::max(wanted, kSegmentsToLend), hooks.minSegmentBlocks);
    if (decode.workers < 2 && !(decode.mayBorrow && decode.segments >= 2)) {
        return SegmentedEnd::retry;
    }
    decode.fileName = fileName;
    decode.firstHandle = work.handle;
    decode.length = work.length;
    decode.channels = std::clamp<std::size_t>(work.channels, 1, 2);
    decode.bound = work.bound;
    decode.limit = work.limit;
    const SegmentedEnd end = ravlo::detail::RunSegmentedDecode(decode, cache, hooks);
    if (end == SegmentedEnd::retry &&
        !BassFunctions.BASS_ChannelSetPosition(work.handle, 0, BASS_POS_BYTE)) {
        return SegmentedEnd::cancelled; // nothing can be decoded from the start again
    }
    return end;
}

} // namespace

ravlo::detail::HandleRelease::~HandleRelease() {
    BassFunctions.BASS_MusicFree(handle);
    BassFunctions.BASS_StreamFree(handle);
}

DWORD ravlo::detail::RequestData(DWORD handle, float* buffer, DWORD request) {
    DWORD result = 0;
    try {
        result = BassFunctions.BASS_ChannelGetData(handle, buffer, request);
    } catch (...) {
        // A failed request reads as the end of the data.
    }
    return result == kRequestFailed ? 0 : result;
}

DWORD ravlo::detail::OpenForDecoding(const std::string& FileName, DWORD without) {
    DWORD handle =
        BassFunctions.BASS_MusicLoad(0, FileName.c_str(), 0, 0, kMusicFlags & ~without, 0);
    if (handle == 0) {
        handle =
            BassFunctions.BASS_StreamCreateFile(0, FileName.c_str(), 0, 0, kStreamFlags & ~without);
    }
    return handle;
}

ravlo::ExtractionResult ravlo::detail::RunSampleExtraction(const std::string& FileName,
                                                           TSampleCache& Cache,
                                                           const SampleExtractionHooks& hooks,
                                                           std::size_t cacheLimit) {
    Cache.clear();
    if (!bindingComplete()) {
        return ExtractionResult::noSamples;
    }
    Work work;
    work.limit = std::min(cacheLimit, kMaxSampleCacheBytes);
    work.handle = OpenForDecoding(FileName);
    if (work.handle == 0) {
        return ExtractionResult::noSamples;
    }
    HandleRelease release{work.handle};
    try {
        // Taken as it is, however long; the library's error value (-1), like
        // any length past the signed range, reads as a short length.
        work.length = static_cast<std::int64_t>(BassFunctions.BASS_ChannelGetLength(work.handle));
        const bool spectrumMode = work.length >= kSpectrumModeMinLength;
        work.bound = spectrumMode
                         ? static_cast<std::uint64_t>(work.length) / 512
                         : static_cast<std::uint64_t>(std::max<std::int64_t>(work.length + 10, 0));
        BASS_CHANNELINFO info{};
        if (BassFunctions.BASS_ChannelGetInfo(work.handle, &info)) {
            work.channels = info.chans;
        }
        std::uint64_t room = std::min<std::uint64_t>(work.bound, work.limit);
        if (spectrumMode) {
            // Refused before decoding: hours of work for a picture that
            // could not be kept would be wasted.
            const std::uint64_t expected = expectedBytes(work.length, work.channels);
            if (expected > work.limit) {
                return ExtractionResult::tooLong;
            }
            room = std::min(room, expected);
        }
        // Once, at the size the length promises: an honest length never
        // makes the cache move while it fills.
        Cache.reserve(static_cast<std::size_t>(room));
        if (hooks.started) {
            hooks.started();
        }
        if (spectrumMode && (info.flags & BASS_INFO_QUICKSEEK) &&
            BassFunctions.BASS_ChannelSetPosition) {
            switch (decodeInSegments(FileName, work, Cache, hooks)) {
            case SegmentedEnd::decoded:
                if (hooks.decoded) {
                    hooks.decoded();
                }
                return Cache.empty() ? ExtractionResult::noSamples : ExtractionResult::samples;
            case SegmentedEnd::cancelled:
                return ExtractionResult::noSamples;
            case SegmentedEnd::tooLong:
                return ExtractionResult::tooLong;
            case SegmentedEnd::retry:
                break;
            }
        }
        if (!decodeLoop(work, spectrumMode, Cache, hooks)) {
            TSampleCache().swap(Cache);
            return ExtractionResult::noSamples;
        }
        if (hooks.decoded) {
            hooks.decoded();
        }
    } catch (const TooLong&) {
        // The length promised less than the decode gave: no picture rather
        // than one that silently ends early.
        TSampleCache().swap(Cache);
        return ExtractionResult::tooLong;
    } catch (...) {
        // Extraction failures stay inside the renderer; what was written so
        // far is kept.
    }
    return Cache.empty() ? ExtractionResult::noSamples : ExtractionResult::samples;
}

double ravlo::detail::SamplingPercent(QWORD position, std::int64_t length) {
    if (length <= 0) {
        return 0.0;
    }
    // A decode may run a little past a length the library estimated.
    return std::clamp(static_cast<double>(position) / static_cast<double>(length) * 100.0, 0.0,
                      100.0);
}

std::uint32_t DecodedSampleRate(const std::string& FileName) {
    if (!bindingComplete()) {
        return 0;
    }
    // The same opening calls as extraction, so a module gets the rate it is
    // rendered at; only the pre-scan, which reads the whole file, is left out.
    const DWORD handle = OpenForDecoding(FileName, BASS_STREAM_PRESCAN);
    if (handle == 0) {
        return 0;
    }
    HandleRelease release{handle};
    BASS_CHANNELINFO info{};
    return BassFunctions.BASS_ChannelGetInfo(handle, &info) ? info.freq : 0;
}

TSamplePictureFormat DecodedPictureFormat(const std::string& FileName) {
    TSamplePictureFormat format;
    if (!bindingComplete()) {
        return format;
    }
    constexpr DWORD kSpectrumFrames = 512;
    // A header's length can be an estimate (a VBR stream without an info
    // header); far above the limit the kind is certain all the same.
    constexpr std::int64_t kSureMargin = 2;
    for (const DWORD without : {DWORD{BASS_STREAM_PRESCAN}, DWORD{0}}) {
        const DWORD handle = OpenForDecoding(FileName, without);
        if (handle == 0) {
            return format;
        }
        HandleRelease release{handle};
        BASS_CHANNELINFO info{};
        if (!BassFunctions.BASS_ChannelGetInfo(handle, &info)) {
            return format;
        }
        format.SampleRate = info.freq;
        // The library's error value (-1) reads as a short length, as in
        // extraction.
        const auto length = static_cast<std::int64_t>(BassFunctions.BASS_ChannelGetLength(handle));
        const bool exact = without == 0;
        if (exact || length >= kSureMargin * kSpectrumModeMinLength) {
            format.FramesPerPair = length >= kSpectrumModeMinLength ? kSpectrumFrames : 1;
            return format;
        }
    }
    return format;
}

void ExtractSamples(const std::string& FileName, TSampleCache& Cache,
                    ravlo::ExtractionResult& Result) {
    ravlo::detail::SampleExtractionHooks hooks;
    hooks.step = [](QWORD, std::int64_t) { ProcessMessages(); };
    // A program that gave up on the work while its messages were served
    // (its window closing for good) gets no samples, and none are stored.
    hooks.cancelled = [] { return MainThreadWorkAbandoned(); };
    Result = ravlo::detail::RunSampleExtraction(FileName, Cache, hooks);
}

void ExtractSamples(const std::string& FileName, TSampleCache& Cache) {
    ravlo::ExtractionResult ignored{};
    ExtractSamples(FileName, Cache, ignored);
}
