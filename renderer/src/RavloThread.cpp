// SPDX-License-Identifier: MIT

#include "renderer/RavloThread.h"

#include "Drawing.h"
#include "SampleExtraction.h"
#include "SampleSource.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"
#include "platform/threads/TickCount.h"
#include "renderer/BASSSampler.h"

#include <mutex>
#include <stdexcept>

TRavloThread::TRavloThread(const std::string& FileName_, TBitmap32* Bitmap_,
                           const TSamplePictureOptions& Options_)
    : FileName(FileName_), Options(Options_), WorkBitmap(std::make_unique<TBitmap32>()),
      Bitmap(Bitmap_) {
    FreeOnTerminate = true;
    // Long decodes must not make the program's window sluggish.
    SetPriority(tpLower);
}

TRavloThread::~TRavloThread() = default;

void TRavloThread::Execute() {
    if (!Terminated() && Bitmap != nullptr) {
        std::lock_guard guard(*Bitmap);
        WorkBitmap->Assign(*Bitmap);
    }
    if (Terminated() || Bitmap == nullptr) {
        return;
    }
    if (!DrawSamplePicture32(FileName, *WorkBitmap) || Terminated()) {
        return;
    }
    if (Options.OnPictureReady) {
        Synchronize([this] { DoPictureReady(); });
    }
    if (!Terminated()) {
        Synchronize([this] { HandBack(); });
    }
}

void TRavloThread::reportThrottled(StageClock& Clock, double NewPercent) {
    if (!Options.OnProgress || Terminated()) {
        return;
    }
    const std::uint32_t now = GetTickCount();
    // The first report of a stage does not depend on the tick count's
    // value: comparing against a start time of 0 would hold it back while
    // the count itself is below the interval (soon after boot or a wrap).
    if (Clock.reported && !ravlo::detail::ProgressDue(now, Clock.last, Options.ProgressInterval)) {
        return;
    }
    Percent = NewPercent;
    Synchronize([this] { DoProgress(); });
    Clock.reported = true;
    Clock.last = now;
}

void TRavloThread::reportFinal() {
    if (!Options.OnProgress || Terminated()) {
        return;
    }
    Percent = 100.0;
    Synchronize([this] { DoProgress(); });
}

void TRavloThread::ExtractSamples(const std::string& FileName_, TSampleCache& Cache) {
    StageClock clock;
    ravlo::detail::SampleExtractionHooks hooks;
    hooks.started = [&] {
        Percent = 0.0;
        Stage = rsSampling;
        clock = {};
    };
    hooks.step = [&](QWORD decoded, std::int64_t length) {
        if (!Options.OnProgress) {
            return;
        }
        reportThrottled(clock, ravlo::detail::SamplingPercent(decoded, length));
    };
    hooks.decoded = [&] { reportFinal(); };
    hooks.cancelled = [this] { return Abandoned(); };
    lastExtraction_ = ravlo::detail::RunSampleExtraction(FileName_, Cache, hooks);
}

bool TRavloThread::DrawSamplePicture32(const std::string& FileName_, TBitmap32& Target) {
    TSampleCache cache;
    ravlo::detail::SampleRequest request;
    request.extract = [this](const std::string& name, TSampleCache& samples) {
        ExtractSamples(name, samples);
        return lastExtraction_;
    };
    request.skipDatabaseWhenTagWritten = true;
    SampleReport = ravlo::detail::ObtainSamples(FileName_, Options, cache, request);
    if (cache.empty()) {
        return false;
    }

    StageClock clock;
    ravlo::detail::DrawingHooks hooks;
    hooks.started = [&](const ravlo::detail::PictureSize&, TBitmap32& target) {
        Stage = rsDrawing;
        clock = {};
        // Exactly 0, not "below 1": only this value asks for a cleared
        // target. The picture is blended on strip by strip, so the clearing
        // comes first.
        if (Options.AntialiasingLevel == 0.0) {
            target.Clear(Options.BackgroundColor);
        }
    };
    hooks.columnStep = [&](int x, int width) {
        reportThrottled(clock, static_cast<double>(x) / (width - 2) * 100.0);
    };
    // A cancelled render stops drawing too: nothing of it is handed back.
    hooks.cancelled = [this] { return Terminated(); };
    hooks.finished = [&](TBitmap32&) {
        reportFinal();
        Stage = rsStretching;
    };
    return ravlo::detail::DrawSampleCache32(cache, Target, Options, hooks);
}

void TRavloThread::Abandon() noexcept {
    abandoned_.store(true);
    Terminate();
}

void TRavloThread::DoProgress() {
    if (Terminated() || !Options.OnProgress) {
        return;
    }
    bool cancel = false;
    try {
        Options.OnProgress(FileName, Percent, cancel, Stage, Options.Tag);
    } catch (...) {
        // A failing handler neither cancels the render nor reaches the caller.
    }
    if (cancel) {
        Terminate();
    }
}

void TRavloThread::DoPictureReady() {
    if (Terminated() || !Options.OnPictureReady) {
        return;
    }
    try {
        if (!Options.OnPictureReady(FileName, *WorkBitmap, Options.Tag)) {
            Terminate();
        }
    } catch (...) {
        // Ignored: the picture is still handed back.
    }
}

void TRavloThread::HandBack() {
    try {
        std::lock_guard guard(*Bitmap);
        Bitmap->Assign(*WorkBitmap);
    } catch (...) {
        // The caller keeps its picture.
    }
}

TRavloTBitmapThread::TRavloTBitmapThread(const std::string& FileName_, TBitmap* Bitmap_,
                                         const TSamplePictureOptions& Options_)
    : TRavloThread(FileName_, nullptr, Options_), DeviceBitmap(Bitmap_),
      BitmapCopy(std::make_unique<TBitmap32>()) {}

TRavloTBitmapThread::~TRavloTBitmapThread() = default;

void TRavloTBitmapThread::Execute() {
    if (!Terminated()) {
        Synchronize([this] {
            try {
                if (DeviceBitmap == nullptr) {
                    throw std::invalid_argument("no device bitmap");
                }
                BitmapCopy->Assign(*DeviceBitmap);
                Bitmap = BitmapCopy.get();
            } catch (...) {
                Terminate();
            }
        });
    }
    if (!Terminated()) {
        TRavloThread::Execute();
    }
    // Also when nothing was drawn: the device bitmap then takes its own
    // picture back, in 32-bit pixel format.
    if (!Terminated()) {
        Synchronize([this] { HandBackBitmap(); });
    }
}

void TRavloTBitmapThread::HandBackBitmap() {
    try {
        ravlo::detail::LoadDeviceBitmapFromBitmap32(*DeviceBitmap, *BitmapCopy);
    } catch (...) {
        // The device bitmap stays as it was.
    }
}
