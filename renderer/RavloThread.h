// SPDX-License-Identifier: MIT

#pragma once

// The render threads: a waveform drawn on a worker thread at lower
// priority into the thread's own copy of the target, with progress and
// completion reported on the main thread, and the finished picture handed
// back into the caller's bitmap on the main thread. The caller creates the
// thread, calls Resume and forgets it: the thread frees itself.

#include <ravlo/platform/threads/Thread.h>
#include <ravlo/renderer/Ravlo.h>
#include <ravlo/renderer/RenderReport.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class TBitmap32;
class TBitmap;

// A render into a TBitmap32 on a worker thread at one step below normal
// priority; FreeOnTerminate is set, so the thread frees itself after its
// OnTerminate. Its events and hand-back run on the main thread.
class TRavloThread : public TThread {
public:
    // Left suspended; Bitmap is not owned and must outlive the thread.
    TRavloThread(const std::string& FileName, TBitmap32* Bitmap,
                 const TSamplePictureOptions& Options);
    ~TRavloThread() override;

    std::string FileName;                  // the audio file
    TSamplePictureOptions Options;         // the thread's own copy
    std::unique_ptr<TBitmap32> WorkBitmap; // the copy the picture is drawn into
    TBitmap32* Bitmap;                     // the target of the hand-back, not owned
    double Percent = 0.0;                  // progress of the current stage, 0 to 100
    TSampleRenderStage Stage = rsSampling; // the stage Percent belongs to
    // Where the samples came from and what was stored; complete once the
    // drawing step has run (OnPictureReady and OnTerminate can read it).
    ravlo::RenderReport SampleReport;

    // Worker: decoding with progress reports.
    void ExtractSamples(const std::string& FileName, TSampleCache& Cache);
    // Worker: cache steps and drawing into Target (always WorkBitmap), with
    // progress reports. Returns true when a picture was drawn.
    bool DrawSamplePicture32(const std::string& FileName, TBitmap32& Target);

    // Any thread: stop as soon as possible, in the middle of decoding too.
    // Terminate lets a decode run to its end so its samples are still
    // stored; after Abandon what was decoded is dropped and nothing is
    // stored. Either way nothing is reported or handed back any more.
    void Abandon() noexcept;
    bool Abandoned() const noexcept { return abandoned_.load(); } // Abandon was called

    //@{
    // Main thread, while the worker waits: calls OnProgress, calls
    // OnPictureReady, copies WorkBitmap into Bitmap under its lock.
    void DoProgress();
    void DoPictureReady();
    void HandBack();
    //@}

protected:
    void Execute() override; // the worker's steps

private:
    // The throttle of one stage: the first eligible step reports at once,
    // later ones when the interval since the previous report allows it.
    struct StageClock {
        bool reported = false;
        std::uint32_t last = 0;
    };
    // Reports through DoProgress when OnProgress is set and Clock allows it.
    void reportThrottled(StageClock& Clock, double NewPercent);
    void reportFinal();

    // How the latest ExtractSamples ended, for the render's report.
    ravlo::ExtractionResult lastExtraction_ = ravlo::ExtractionResult::noSamples;
    std::atomic<bool> abandoned_{false};
};

// The same render into a device bitmap, which it converts to a 32-bit copy
// at the start and loads back at the end, both on the main thread.
class TRavloTBitmapThread : public TRavloThread {
public:
    // Left suspended; Bitmap is not owned and is touched on the main thread
    // only.
    TRavloTBitmapThread(const std::string& FileName, TBitmap* Bitmap,
                        const TSamplePictureOptions& Options);
    ~TRavloTBitmapThread() override;

    TBitmap* DeviceBitmap;                 // the caller's target, not owned
    std::unique_ptr<TBitmap32> BitmapCopy; // 32-bit copy; the inherited steps' Bitmap

    // Main thread: loads DeviceBitmap from BitmapCopy through a BMP stream.
    void HandBackBitmap();

protected:
    void Execute() override; // the copy-in, the inherited steps, the load-back
};

namespace ravlo::detail {
// The progress throttle between two reports of a stage: due when strictly
// more than Interval milliseconds passed since Last, counted in 32-bit
// unsigned arithmetic so the tick count's wrap does not stall reports.
// Interval 0 means no throttle: every eligible step reports, also two in
// the same millisecond.
inline bool ProgressDue(std::uint32_t Now, std::uint32_t Last, std::uint32_t Interval) {
    return Interval == 0 || static_cast<std::uint32_t>(Now - Last) > Interval;
}
} // namespace ravlo::detail
