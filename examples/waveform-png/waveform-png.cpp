// SPDX-License-Identifier: MIT
//
// Draws an audio file's waveform into a PNG picture.
//
//   waveform-png AUDIOFILE PICTURE.png [WIDTH HEIGHT]

#include <ravlo/audio/bass.h>
#include <ravlo/platform/graphics/Bitmap32.h>
#include <ravlo/platform/graphics/Png.h>
#include <ravlo/renderer/BASSSampler.h>
#include <ravlo/renderer/Ravlo.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

// Runs in one pass: start the audio library, have the renderer fill a bitmap, release the library,
// then save the pixels as PNG. A wrong argument count exits with 2, a later reported failure with
// 1, success with 0.
int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s AUDIOFILE PICTURE.png [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const int width = argc == 5 ? std::atoi(argv[3]) : 640;
    const int height = argc == 5 ? std::atoi(argv[4]) : 160;

    // The renderer finds the audio library's functions in this process once
    // the library is started.
    if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "cannot start the audio library\n");
        return 1;
    }
    BindBassFunctions();

    TBitmap32 picture;
    picture.SetSize(width, height);
    // Must follow SetSize, since a change of size resets every pixel to 0, which is transparent;
    // this makes the background opaque black.
    picture.Clear(0xFF000000);
    TSamplePictureOptions options;
    options.LeftColor = 0xFF40C0FF;
    options.RightColor = 0xFF2050A0;
    options.AntialiasingLevel = 4;
    ravlo::RenderReport report;
    const bool drawn = DrawSamplePicture32(argv[1], picture, options, report);
    // Released before the result is checked, so the failure path frees the library too; saving
    // needs only the bitmap.
    BASS_Free();
    if (!drawn) {
        std::fprintf(stderr, "no waveform drawn for %s\n", argv[1]);
        return 1;
    }
    try {
        SaveBitmap32ToPng(picture, argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Any origin other than extraction is reported as a cache.
    std::printf("wrote %s (%dx%d), samples from %s\n", argv[2], width, height,
                report.origin == ravlo::SampleOrigin::extraction ? "the decoder" : "a cache");
    return 0;
}
