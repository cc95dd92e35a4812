#pragma once

// The waveform renderer: picture options, render events and the entry points
// that turn an audio file into a waveform picture.

#include "platform/graphics/Color32.h"
#include "renderer/RenderReport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TBitmap32;
class TBitmap;
// The threaded entry points, declared in renderer/RavloThread.h:
// TRavloThread renders into a TBitmap32, TRavloTBitmapThread into a device
// bitmap; both are created suspended, started with Resume and free
// themselves.
class TRavloThread;
class TRavloTBitmapThread;

// The sample picture: (left level, right level) byte pairs, one pair per
// 512-frame block, no header.
using TSampleCache = std::vector<std::uint8_t>;

enum class TSampleRenderStage : std::uint8_t {
    rsSampling = 0,   // decoding the audio file into samples
    rsDrawing = 1,    // drawing the columns into the supersampled bitmap
    rsStretching = 2, // the final resampled transfer onto the target
};
using enum TSampleRenderStage;

// Events are callables: the context a caller needs is whatever the callable
// captures. Every event names the file first and the caller's Tag last, so
// one handler can serve several renders.
using TSampleProgressEvent =
    std::function<bool(const std::string& FileName, double Percent, bool& Cancel,
                       TSampleRenderStage Stage, std::uint32_t Tag)>;
using TSamplePictureReadyEvent =
    std::function<bool(const std::string& FileName, TBitmap32& Bitmap, std::uint32_t Tag)>;

// Passed by value: every entry point and thread works on its own copy.
struct TSamplePictureOptions {
    TColor32 LeftColor = 0;
    TColor32 RightColor = 0;
    TColor32 BackgroundColor = 0;
    double AntialiasingLevel = 0.0;
    bool StoreInTag = false;
    TSampleProgressEvent OnProgress;
    std::uint32_t ProgressInterval = 0;
    TSamplePictureReadyEvent OnPictureReady;
    bool UseThumbDatabase = false;
    std::string ThumbDatabaseFile;
    bool StoreInThumbDatabase = false;
    std::uint32_t Tag = 0;
};

namespace ravlo {

// The largest sample picture. Its caches are ID3v2 frames, and the plain
// size a compressed frame declares is a 28-bit syncsafe number; a picture
// is whole pairs. That is 134,217,727 blocks of 512 frames: 432 hours of
// audio at 44.1 kHz, 99 hours at 192 kHz. A longer recording gets no
// picture (ExtractionResult::tooLong), never one that ends early.
inline constexpr std::size_t kMaxSampleCacheBytes = (std::size_t{1} << 28) - 2;

// How an extraction ended.
enum class ExtractionResult : std::uint8_t {
    samples,   // the picture of the whole recording
    noSamples, // the file cannot be decoded, or decodes to nothing
    tooLong,   // more blocks than kMaxSampleCacheBytes hold: no picture
};

} // namespace ravlo

// Decodes FileName into its sample picture; Cache is empty when the file
// cannot be decoded or is too long for a picture. Serves the platform's
// message processing every 40 cache bytes so a calling UI stays responsive;
// Cache ends empty when the program abandoned its main-thread work there
// (SetMainThreadWorkAbandoned), so the drawing entry points store and draw
// nothing.
void ExtractSamples(const std::string& FileName, TSampleCache& Cache);
// As above, and Result tells why Cache is empty.
void ExtractSamples(const std::string& FileName, TSampleCache& Cache,
                    ravlo::ExtractionResult& Result);

// Requires BassLoaded. The sample rate extraction decodes `FileName` at,
// read from the stream's header without decoding or pre-scanning it (a
// sample picture from a cache stores no rate); 0 when the file cannot be
// opened for decoding.
std::uint32_t DecodedSampleRate(const std::string& FileName);

// What one (left, right) pair of a file's sample picture stands for, as
// extraction makes it: a file of at least 64000 decoded bytes gets a pair
// per block of 512 frames, a shorter one a pair per frame.
struct TSamplePictureFormat {
    std::uint32_t SampleRate = 0;    // 0: the file cannot be opened for decoding
    std::uint32_t FramesPerPair = 0; // 512 or 1
};

// Requires BassLoaded. Reads the header, and pre-scans the file (a pass
// over its packets, no decoding) only when the header's length is near the
// limit between the two kinds, so a picture from a cache costs no decode.
TSamplePictureFormat DecodedPictureFormat(const std::string& FileName);

// Draw on the calling thread; True when a picture was drawn.
bool DrawSamplePicture32(const std::string& FileName, TBitmap32& Bitmap,
                         TSamplePictureOptions Options);
bool DrawSamplePicture(const std::string& FileName, TBitmap& Bitmap, TSamplePictureOptions Options);

// As above, and Report tells where the samples came from, what was stored
// and how long each step took.
bool DrawSamplePicture32(const std::string& FileName, TBitmap32& Bitmap,
                         TSamplePictureOptions Options, ravlo::RenderReport& Report);
bool DrawSamplePicture(const std::string& FileName, TBitmap& Bitmap, TSamplePictureOptions Options,
                       ravlo::RenderReport& Report);

// As above, and Samples receives the sample picture the drawing used (empty
// when none could be had), for a caller that also writes it elsewhere
// without decoding the file again.
bool DrawSamplePicture32(const std::string& FileName, TBitmap32& Bitmap,
                         TSamplePictureOptions Options, ravlo::RenderReport& Report,
                         TSampleCache& Samples);
bool DrawSamplePicture(const std::string& FileName, TBitmap& Bitmap, TSamplePictureOptions Options,
                       ravlo::RenderReport& Report, TSampleCache& Samples);
