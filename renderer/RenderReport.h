// SPDX-License-Identifier: MIT

#pragma once

// What a render did: where its samples came from, what it stored, and how
// long each step took. The reporting DrawSamplePicture32 / DrawSamplePicture
// and the render threads (TRavloThread::SampleReport) fill it in.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ravlo {

// Where a render's samples came from.
enum class SampleOrigin : std::uint8_t {
    none,          // no samples could be had; the render draws nothing
    tag,           // the audio file's own tag held them
    thumbDatabase, // the folder's thumbnail database held them
    extraction,    // the file was decoded
};

// Why a render drew nothing; RenderFailureText below has it in words.
enum class RenderFailure : std::uint8_t {
    none,             // samples were had (the picture may still be empty, see below)
    noAudioLibrary,   // no cache held the samples and the audio library is not bound
    decodeFailed,     // the audio library could not decode the file; see bassError
    recordingTooLong, // see recordingTooLong
    targetTooSmall,   // samples were had, the target is narrower than 3 columns or empty
};

// Filled in by the reporting entry points and the render threads; plain
// data, the caller's to keep.
struct RenderReport {
    RenderFailure failure = RenderFailure::none; // why nothing was drawn, if so
    // With decodeFailed: BASS_ErrorGetCode() of the audio library right after
    // it refused the file (renderer/Ravlo.h lists the codes it gives); 0 when
    // the file opened but decoded to nothing, or the library cannot tell.
    int bassError = 0;
    SampleOrigin origin = SampleOrigin::none; // where the samples came from
    bool tagWritten = false; // the extracted samples were saved into the file's tag
    // The samples were saved into the thumbnail database, or are kept to be
    // saved with the thread's next save of it (see renderer/DatabaseFlush.h).
    bool databaseWritten = false;
    // The file decodes to more than the largest sample picture holds
    // (kMaxSampleCacheBytes, renderer/Ravlo.h): no samples, nothing drawn.
    bool recordingTooLong = false;
    // The tag library's result of the tag save, when one ran (0 otherwise):
    // idrFileChanged or idrFileInUse tell a file that was being written.
    std::uint16_t tagSaveResult = 0;
    // The system's error number (errno) behind a failed tag save, when the
    // system gave one: ENOSPC, EROFS and the like. 0 otherwise.
    int tagSaveSystemError = 0;
    // Why samples that were to go into the thumbnail database did not, in
    // words; null when they did or none were to. With the system's error
    // number behind it, when there is one.
    const char* databaseNotStored = nullptr;
    int databaseSaveSystemError = 0;
    // Files rendered before on this thread whose samples waited for a save
    // that failed with this one (see renderer/DatabaseFlush.h).
    std::size_t databaseEarlierNotStored = 0;
    // Why each cache step that ran did not do its work, in words ("" for a
    // step that did, or did not run; a read that found no samples is no
    // failure): the stores say why the samples were not kept, the reads why
    // a cache could not be consulted.
    struct StepErrors {
        //@{
        // The reason of the step of that name.
        std::string tagRead, databaseRead, extraction, tagWrite, databaseWrite;
        //@}
    } errors; // the steps' reasons
    // Wall-clock milliseconds of each step (0 for a step that did not run).
    struct Timings {
        //@{
        // Milliseconds of the step of that name.
        double tagRead = 0, databaseRead = 0, extraction = 0, tagWrite = 0, databaseWrite = 0;
        //@}
    } ms; // the steps' timings
};

// In words, why the render a report describes drew nothing, with the audio
// library's error where it gave one ("the audio library could not decode
// the file: the file cannot be opened (BASS error 2)"); "" when it drew.
std::string RenderFailureText(const RenderReport& Report);

// The words for a BASS_ErrorGetCode() result.
const char* BassErrorText(int Code);

} // namespace ravlo
