#pragma once

// What a render did: where its samples came from, what it stored, and how
// long each step took. The reporting DrawSamplePicture32 / DrawSamplePicture
// and the render threads (TRavloThread::SampleReport) fill it in.

#include <cstddef>
#include <cstdint>

namespace ravlo {

enum class SampleOrigin : std::uint8_t {
    none,          // no samples could be had; the render draws nothing
    tag,           // the audio file's own tag held them
    thumbDatabase, // the folder's thumbnail database held them
    extraction,    // the file was decoded
};

struct RenderReport {
    SampleOrigin origin = SampleOrigin::none;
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
    // Wall-clock milliseconds of each step (0 for a step that did not run).
    struct Timings {
        double tagRead = 0, databaseRead = 0, extraction = 0, tagWrite = 0, databaseWrite = 0;
    } ms;
};

} // namespace ravlo
