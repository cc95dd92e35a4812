// SPDX-License-Identifier: MIT

#pragma once

// ravlo render's ways of drawing beyond the plain entry points: on a render
// thread with the main-thread loop pumped here (--threaded, with a progress
// bar on stderr), and with a record of where the samples came from and how
// long each step took (--stats).

#include "renderer/Ravlo.h"
#include "renderer/RenderReport.h"

#include <iosfwd>
#include <string>

namespace ravlo::cli {

struct DrawMode {
    // TRavloThread / TRavloTBitmapThread instead of the routines, with a
    // progress bar on stderr.
    bool threaded = false;
    bool stats = false; // keep the sample report for PrintRenderStats
};

struct DrawRun {
    bool drawn = false;
    ravlo::RenderReport report;
    double totalMs = 0.0;
};

// Draws into Picture (32-bit target) or Device (device bitmap) as Mode asks.
// The plain routines without stats are the caller's own; these cover the
// rest. Exceptions of the routines propagate as theirs do; on a render
// thread, the exception that ended the thread is raised again here.
DrawRun Draw32AsAsked(const std::string& FileName, TBitmap32& Picture,
                      const TSamplePictureOptions& Options, const DrawMode& Mode);
DrawRun DrawDeviceAsAsked(const std::string& FileName, TBitmap& Device,
                          const TSamplePictureOptions& Options, const DrawMode& Mode);

// "samples: tag|database|decoder|none", what was stored, and the
// milliseconds of each step, one "name: value" per line.
void PrintRenderStats(std::ostream& Out, const DrawRun& Run);

// One line per cache step that failed, "PREFIX: WHAT: WHY" ("ravlo render:
// samples not stored in the tag: the file is read-only"); nothing when every
// step that ran did its work.
void PrintCacheStepErrors(std::ostream& Out, const std::string& Prefix,
                          const ravlo::RenderReport& Report);

} // namespace ravlo::cli
