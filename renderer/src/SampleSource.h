// SPDX-License-Identifier: MIT

#pragma once

// Where a render's samples come from. Every drawing entry point obtains its
// samples through ObtainSamples, so the order of the sources (the audio
// file's own tag, the folder's thumbnail database, then extraction, then
// storing what was extracted) lives in one place and the drawing code never
// sees it.

#include "renderer/Ravlo.h"
#include "renderer/RenderReport.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ravlo::detail {

// What ObtainSamples did, for the caller to act on; the public report.
using SampleOrigin = ravlo::SampleOrigin;
using SampleSourceReport = ravlo::RenderReport;

// Decodes FileName into Cache; the plain ExtractSamples routine unless the
// caller brings its own (a render thread brings one that reports progress).
using SampleExtractor =
    std::function<ravlo::ExtractionResult(const std::string& FileName, TSampleCache& Cache)>;

// The steps of ObtainSamples, in the order they may run.
enum class SampleStep : std::uint8_t { tagRead, databaseRead, extraction, tagWrite, databaseWrite };

struct SampleRequest {
    SampleExtractor extract; // empty: ExtractSamples
    // A render thread skips the database store once the tag took the samples.
    bool skipDatabaseWhenTagWritten = false;
    // Called as each step begins; what it raises is that step's failure.
    // Programs leave it empty; tests use it to make one step fail.
    std::function<void(SampleStep)> stepStarting;
};

// Fills Cache with the samples of FileName, empty when none can be had.
// Extraction runs only when the audio library is bound (BassLoaded). Every
// failure inside is caught here, step by step: a failed read goes on to the
// next source (tag, database, extraction), a failed store goes on to the
// next store and to drawing.
SampleSourceReport ObtainSamples(const std::string& FileName, const TSamplePictureOptions& Options,
                                 TSampleCache& Cache, const SampleRequest& Request = {});

} // namespace ravlo::detail
