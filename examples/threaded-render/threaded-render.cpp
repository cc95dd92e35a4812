// SPDX-License-Identifier: MIT
//
// Draws an audio file's waveform on a worker thread, with progress reports
// and both sample caches, twice: the first render decodes the file and
// stores its samples in the file's own tag and in the folder's thumbnail
// database, the second draws from the tag without decoding.
//
//   threaded-render AUDIOFILE PICTURE.png

#include <ravlo/audio/bass.h>
#include <ravlo/platform/graphics/Bitmap32.h>
#include <ravlo/platform/graphics/Png.h>
#include <ravlo/platform/threads/SynchronizeLoop.h>
#include <ravlo/renderer/BASSSampler.h>
#include <ravlo/renderer/RavloThread.h>

#include <cstdio>
#include <exception>
#include <string>

namespace {

const char* originName(ravlo::SampleOrigin origin) {
    switch (origin) {
    case ravlo::SampleOrigin::tag:
        return "the file's tag";
    case ravlo::SampleOrigin::thumbDatabase:
        return "the thumbnail database";
    case ravlo::SampleOrigin::extraction:
        return "decoding";
    default:
        return "nowhere";
    }
}

// One threaded render into `picture`; runs this (the main) thread's queue of
// synchronised calls until the thread has ended. False when nothing was
// handed back.
bool render(const std::string& file, TBitmap32& picture, TSynchronizeLoop& loop) {
    TSamplePictureOptions options;
    options.LeftColor = 0xFF40C0FF;
    options.RightColor = 0xFF2050A0;
    options.AntialiasingLevel = 2;
    options.StoreInTag = true;
    options.UseThumbDatabase = true;
    options.StoreInThumbDatabase = true;
    options.ProgressInterval = 50;
    // Events run on the main thread, inside loop.RunUntil below.
    options.OnProgress = [](const std::string&, double percent, bool&, TSampleRenderStage stage,
                            std::uint32_t) {
        std::printf("  %s %5.1f%%\n", stage == rsSampling ? "sampling" : "drawing", percent);
        return true;
    };
    bool handedBack = false;
    options.OnPictureReady = [&handedBack](const std::string&, TBitmap32&, std::uint32_t) {
        handedBack = true;
        return true; // false would keep the target as it was
    };

    // The thread frees itself once it has run; it is not touched after
    // Resume, but for what OnTerminate reads on the main thread before that.
    auto* thread = new TRavloThread(file, &picture, options);
    bool done = false;
    ravlo::RenderReport report;
    thread->OnTerminate = [&done, &report, thread] {
        report = thread->SampleReport;
        done = true;
    };
    thread->Resume();
    loop.RunUntil([&done] { return done; });

    std::printf("samples from %s%s%s\n", originName(report.origin),
                report.tagWritten ? ", stored in the tag" : "",
                report.databaseWritten ? ", stored in the database" : "");
    if (!handedBack) {
        std::printf("nothing drawn: %s\n", ravlo::RenderFailureText(report).c_str());
    }
    return handedBack;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s AUDIOFILE PICTURE.png\n", argv[0]);
        return 2;
    }
    if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "cannot start the audio library\n");
        return 1;
    }
    BindBassFunctions();
    int status = 0;
    {
        // The main thread's loop for the workers' synchronised calls.
        TSynchronizeLoop loop;
        TBitmap32 picture;
        picture.SetSize(640, 160);
        for (const char* pass : {"first render", "second render"}) {
            picture.Clear(0xFF000000);
            std::printf("%s:\n", pass);
            if (!render(argv[1], picture, loop)) {
                status = 1;
            }
        }
        if (status == 0) {
            try {
                SaveBitmap32ToPng(picture, argv[2]);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                status = 1;
            }
        }
    }
    BASS_Free();
    return status;
}
