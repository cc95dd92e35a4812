// SPDX-License-Identifier: MIT

#pragma once

// What a batch render tells as it goes: on a terminal a progress bar
// redrawn in place on standard error, otherwise a line per file; failures
// always get a line with their reason, as they occur; a one-line summary at
// the end. Names are shown with control characters escaped. Only counters
// are kept, never a list of files. Thread-safe.

#include "batch/ProgressLine.h"

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ravlo::cli {

enum class FileOutcome {
    rendered,
    fromCache,
    failed,
    upToDate, // its outputs are newer than it: nothing done
    skipped,  // passed over for a reason that is no failure (a loop of links)
};

class BatchReport {
public:
    // Terminal: draw the bar on Err instead of a line per file on Out.
    BatchReport(std::ostream& out, std::ostream& err, bool terminal,
                std::optional<std::size_t> total, std::optional<std::uintmax_t> totalBytes = {});

    void started(const std::string& name);
    // Detail: the picture written, or why the file failed.
    void finished(const std::string& name, FileOutcome outcome, const std::string& detail);
    // A file's bytes of audio are through (whatever its outcome).
    void audioDone(std::uintmax_t bytes);
    // The file's samples were asked to go into its tag and did not; the
    // summary counts the reasons.
    void notStoredInTag(const std::string& reason);
    // Likewise for samples asked to go into the thumbnail database.
    void notStoredInDatabase(const std::string& reason, std::size_t files = 1);
    // A message of its own (shown above the bar on a terminal).
    void note(const std::string& line);
    // Redraws the bar when it is due (rate and time left move on their own).
    void tick();
    // The summary line; Interrupted tells the run was stopped early,
    // Untried that files were left when it ended.
    void summary(bool interrupted, bool untried);

    bool anyFailed() const;
    // Files started and not finished.
    std::size_t inFlight() const;
    // Files started, finished or not.
    std::size_t startedCount() const;
    // After Limit failures (0: never) the batch stops taking files.
    void setFailureLimit(std::size_t limit);
    bool failureLimitReached() const;

private:
    double elapsed() const;
    void drawBar(bool force);
    void clearBar();

    std::ostream& out_;
    std::ostream& err_;
    const bool terminal_;
    mutable std::mutex lock_;
    ProgressState state_;
    std::size_t rendered_ = 0, fromCache_ = 0, failed_ = 0, upToDate_ = 0, skipped_ = 0;
    std::size_t started_ = 0;
    std::size_t failureLimit_ = 0;
    std::map<std::string, std::size_t> notStored_; // by reason; a handful at most
    std::map<std::string, std::size_t> notInDatabase_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    double lastDraw_ = -1.0;
    bool barShown_ = false;
};

// True when standard error is a terminal; its width in columns.
bool StderrIsTerminal();
std::size_t TerminalColumns();

} // namespace ravlo::cli
