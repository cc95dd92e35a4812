#pragma once

// What a batch render tells as it goes: on a terminal a progress bar
// redrawn in place on standard error, otherwise a line per file; failures
// always get a line with their reason, as they occur; a one-line summary at
// the end. Only counters are kept, never a list of files. Thread-safe.

#include "batch/ProgressLine.h"

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>

namespace ravlo::cli {

enum class FileOutcome { rendered, fromCache, failed };

class BatchReport {
public:
    // Terminal: draw the bar on Err instead of a line per file on Out.
    BatchReport(std::ostream& out, std::ostream& err, bool terminal,
                std::optional<std::size_t> total);

    void started(const std::string& name);
    // Detail: the picture written, or why the file failed.
    void finished(const std::string& name, FileOutcome outcome, const std::string& detail);
    // A message of its own (shown above the bar on a terminal).
    void note(const std::string& line);
    // Redraws the bar when it is due (rate and time left move on their own).
    void tick();
    // The summary line; Interrupted tells the run was stopped early.
    void summary(bool interrupted);

    bool anyFailed() const;

private:
    double elapsed() const;
    void drawBar(bool force);
    void clearBar();

    std::ostream& out_;
    std::ostream& err_;
    const bool terminal_;
    mutable std::mutex lock_;
    ProgressState state_;
    std::size_t rendered_ = 0, fromCache_ = 0, failed_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    double lastDraw_ = -1.0;
    bool barShown_ = false;
};

// True when standard error is a terminal; its width in columns.
bool StderrIsTerminal();
std::size_t TerminalColumns();

} // namespace ravlo::cli
