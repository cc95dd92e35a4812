// SPDX-License-Identifier: MIT

#pragma once

// The waveform renderer: picture options, render events and the entry points
// that turn an audio file into a waveform picture.

#include <ravlo/platform/graphics/Color32.h>
#include <ravlo/renderer/RenderReport.h>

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

// The stage a progress report belongs to.
enum class TSampleRenderStage : std::uint8_t {
    rsSampling = 0,   // decoding the audio file into samples
    rsDrawing = 1,    // drawing the columns into the supersampled bitmap
    rsStretching = 2, // the final resampled transfer onto the target
};
using enum TSampleRenderStage;

// Events are callables: the context a caller needs is whatever the callable
// captures. Every event names the file first and the caller's Tag last, so
// one handler can serve several renders. Events are called only by the
// threaded entry points (TRavloThread, TRavloTBitmapThread), always on the
// main thread (from CheckSynchronize) while the worker waits. An exception a
// handler throws is caught and dropped: it neither cancels the render nor
// reaches anyone.
//
// Progress: Percent is 0 to 100 within Stage. Setting Cancel to true ends
// the render's events and its hand-back: no further reports, no
// OnPictureReady, the target left as it was. It does not stop work already
// under way: a decode runs to the end of the file and its samples are still
// stored in the caches the options ask for, so the next render is fast. The
// handler's return value is ignored.
using TSampleProgressEvent =
    std::function<bool(const std::string& FileName, double Percent, bool& Cancel,
                       TSampleRenderStage Stage, std::uint32_t Tag)>;
// Picture ready: called once the picture is drawn into Bitmap, the render's
// own 32-bit copy of the target (which the handler may read or change),
// before it is handed back. Returning false cancels the hand-back: the
// caller's target stays as it was.
using TSamplePictureReadyEvent =
    std::function<bool(const std::string& FileName, TBitmap32& Bitmap, std::uint32_t Tag)>;

// Passed by value: every entry point and thread works on its own copy, so
// the caller may change or drop its record once the call returns. Fields
// marked "threads only" are ignored by the calling-thread entry points
// (DrawSamplePicture32, DrawSamplePicture), which report no progress and
// instead call ProcessMessages() (platform/threads/ProcessMessages.h) every
// 40 cache bytes and 40 columns: the hook of a GUI program runs there when
// they are called on the thread that installed it, and user input may
// re-enter the program during the call.
struct TSamplePictureOptions {
    // Colours (AARRGGBB) at the top and the bottom end of every column: the
    // upper half shows the left channel, the lower the right; each column
    // runs from LeftColor to RightColor.
    //@{
    TColor32 LeftColor = 0;
    TColor32 RightColor = 0;
    //@}
    // Threads only, and only with AntialiasingLevel exactly 0: the target is
    // cleared with this colour before the picture goes onto it. Otherwise
    // the waveform is blended over the target's content.
    TColor32 BackgroundColor = 0;
    // Supersampling factor: the picture is drawn this many times the
    // target's width and height (truncated) and resampled down. Below 1
    // (0, negative) draws at 1. Above 4096 the drawing raises
    // std::length_error: out of DrawSamplePicture32 to its caller; a thread
    // ends without a hand-back.
    double AntialiasingLevel = 0.0;
    // After a decode, store the samples in the audio file's own ID3v2 tag
    // ("SESC" frame), for MP3, MP2, MP1, FLAC and AAC files only. The file
    // is written only if it is still the file that was read
    // (RenderReport::tagSaveResult tells a refused save).
    bool StoreInTag = false;
    // Threads only: progress reports; empty means none.
    TSampleProgressEvent OnProgress;
    // Threads only: milliseconds that must pass (strictly more) between two
    // reports of a stage; 0 reports at every step (every 20 decoded blocks,
    // every 40 drawn columns).
    std::uint32_t ProgressInterval = 0;
    // Threads only: see TSamplePictureReadyEvent; empty means no call.
    TSamplePictureReadyEvent OnPictureReady;
    // When the file's tag holds no samples, look in the thumbnail database.
    bool UseThumbDatabase = false;
    // The database file to use when it exists; otherwise (empty, or
    // missing) the audio file's folder's "Thumbs Quillet Dialogs.db".
    std::string ThumbDatabaseFile;
    // After a decode, store the samples in that database too.
    bool StoreInThumbDatabase = false;
    // Threads only: handed unchanged to both events.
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

// Workers that decode one long recording at once, each a stretch of it.
// 0, the default, is the CPUs the process may run on; fewer are used where
// the recording is too short to repay them, and formats whose decoders
// cannot start mid-stream exactly are decoded in one pass. Process-wide.
void SetExtractionThreads(unsigned Count);
// The same for the extractions the calling thread runs, over the
// process-wide setting; 0 drops the thread's own setting. A program that
// already decodes several files at once gives each its share; with
// MayBorrow, the extraction also takes threads that OfferExtractionThreads
// lends while it runs.
void SetThreadExtractionThreads(unsigned Count, bool MayBorrow = false);
// Threads of a program that has nothing more to do with them, lent to the
// segmented decodes that may borrow (Count may be negative to take back
// what was offered and not borrowed). A decode gives back what it
// borrowed when it ends.
void OfferExtractionThreads(int Count);
// What an extraction on the calling thread uses, resolved: at least 1.
unsigned ExtractionThreads();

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

//@{
// Draw on the calling thread; true when a picture was drawn.
bool DrawSamplePicture32(const std::string& FileName, TBitmap32& Bitmap,
                         TSamplePictureOptions Options);
bool DrawSamplePicture(const std::string& FileName, TBitmap& Bitmap, TSamplePictureOptions Options);
//@}

//@{
// As above, and Report tells where the samples came from, what was stored
// and how long each step took, and for a render that drew nothing why
// (Report.failure, ravlo::RenderFailureText). For a file the audio library
// refused, Report.bassError is its BASS_ErrorGetCode(): 2
// (BASS_ERROR_FILEOPEN) the file is missing or cannot be opened, 41
// (BASS_ERROR_FILEFORM) it is not audio the library knows, 37
// (BASS_ERROR_NOTAVAIL) the library's decoder module is missing, 1
// (BASS_ERROR_MEM) out of memory.
bool DrawSamplePicture32(const std::string& FileName, TBitmap32& Bitmap,
                         TSamplePictureOptions Options, ravlo::RenderReport& Report);
bool DrawSamplePicture(const std::string& FileName, TBitmap& Bitmap, TSamplePictureOptions Options,
                       ravlo::RenderReport& Report);
//@}

//@{
// As above, and Samples receives the sample picture the drawing used (empty
// when none could be had), for a caller that also writes it elsewhere
// without decoding the file again.
bool DrawSamplePicture32(const std::string& FileName, TBitmap32& Bitmap,
                         TSamplePictureOptions Options, ravlo::RenderReport& Report,
                         TSampleCache& Samples);
bool DrawSamplePicture(const std::string& FileName, TBitmap& Bitmap, TSamplePictureOptions Options,
                       ravlo::RenderReport& Report, TSampleCache& Samples);
//@}
