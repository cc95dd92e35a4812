// SPDX-License-Identifier: MIT

#include "audio/bass.h"
#include "renderer/RenderReport.h"

#include <string>

// Maps a code to a string literal, so the pointer is never null, stays valid for the whole run and
// must not be freed.
const char* ravlo::BassErrorText(int Code) {
    switch (Code) {
    case BASS_OK:
        return "no error";
    case BASS_ERROR_MEM:
        return "out of memory";
    case BASS_ERROR_FILEOPEN:
        return "the file is missing or cannot be opened";
    case BASS_ERROR_HANDLE:
        return "not a valid handle";
    case BASS_ERROR_ALREADY:
        return "already initialised";
    case BASS_ERROR_ILLPARAM:
        return "an illegal parameter";
    case BASS_ERROR_DEVICE:
        return "no such device";
    case BASS_ERROR_NOTAVAIL:
        return "not available (the library's decoder module is missing or cannot be loaded)";
    case BASS_ERROR_DECODE:
        return "the channel is a decoding channel";
    case BASS_ERROR_FILEFORM:
        return "the file is not audio of a format the library decodes";
    // Codes without a case share this text; RenderFailureText appends the number, which still
    // tells them apart.
    default:
        return "an unknown error";
    }
}

// Switches on the failure alone; bassError is read only for decodeFailed, and none gives an empty
// string.
std::string ravlo::RenderFailureText(const RenderReport& Report) {
    switch (Report.failure) {
    case RenderFailure::none:
        return "";
    case RenderFailure::noAudioLibrary:
        return "no cache holds the samples and the audio library is not bound "
               "(BindBassFunctions after BASS_Init)";
    case RenderFailure::decodeFailed:
        // An extraction can end without samples and without a library error; the text below would
        // then end in "no error".
        if (Report.bassError == BASS_OK) {
            return "the audio library decoded no samples from the file";
        }
        // The std::string makes + concatenate, as two char pointers cannot be added. Code 2 ends
        // in "cannot be opened (BASS error 2)".
        return std::string("the audio library could not decode the file: ") +
               BassErrorText(Report.bassError) + " (BASS error " +
               std::to_string(Report.bassError) + ")";
    case RenderFailure::recordingTooLong:
        return "the recording is longer than the largest sample picture holds";
    case RenderFailure::targetTooSmall:
        return "the target bitmap is narrower than 3 columns or empty";
    }
    // Reached only by a value outside the cases above.
    return "an unknown failure";
}
