// SPDX-License-Identifier: MIT

#include "batch/BatchReport.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ravlo::cli {
namespace {

// Redrawing more often only costs the terminal's time.
constexpr double kRedrawSeconds = 0.1;

} // namespace

// The bar goes to stderr, so stderr decides whether it is drawn; redirecting stdout alone does not
// turn it off.
bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

// Asked again for each redraw, so the bar follows a resized window. A failed call or a reported
// width of 0 gives 80, so the result is never 0.
std::size_t TerminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

BatchReport::BatchReport(std::ostream& out, std::ostream& err, bool terminal,
                         std::optional<std::size_t> total, std::optional<std::uintmax_t> totalBytes)
    : out_(out), err_(err), terminal_(terminal) {
    state_.total = total;
    state_.bytesTotal = totalBytes;
}

double BatchReport::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// The caller holds lock_. Any whole line written to the terminal needs this first, or it would
// start behind the bar's text.
void BatchReport::clearBar() {
    if (barShown_) {
        err_ << "\r\033[K";
        barShown_ = false;
    }
}

// The caller holds lock_. Unless forced, a call within 0.1 s of the last drawing does nothing, so
// callers may call as often as they like.
void BatchReport::drawBar(bool force) {
    if (!terminal_)
        return;
    const double now = elapsed();
    if (!force && now - lastDraw_ < kRedrawSeconds)
        return;
    lastDraw_ = now;
    state_.seconds = now;
    // The last column stays free: writing into it makes some terminals wrap.
    const std::size_t columns = TerminalColumns();
    err_ << "\r\033[K" << FormatProgressLine(state_, columns > 1 ? columns - 1 : columns)
         << std::flush;
    barShown_ = true;
}

void BatchReport::started(const std::string& name) {
    std::lock_guard guard(lock_);
    ++started_;
    state_.current = name;
    drawBar(false);
}

void BatchReport::finished(const std::string& rawName, FileOutcome outcome,
                           const std::string& rawDetail) {
    // The detail names the target, or says why with a name in it.
    const std::string name = PrintableName(rawName);
    // Both names are made printable before lock_ is taken, so other workers do not wait for it.
    const std::string detail = PrintableName(rawDetail);
    std::lock_guard guard(lock_);
    // Every outcome counts as done, skipped and failed too, since inFlight subtracts this from the
    // files started.
    ++state_.done;
    switch (outcome) {
    case FileOutcome::rendered:
        ++rendered_;
        // With a terminal the bar alone shows successes; only skipped and failed files get a line
        // there.
        if (!terminal_)
            out_ << "rendered " << name << " -> " << detail << std::endl;
        break;
    case FileOutcome::fromCache:
        ++fromCache_;
        if (!terminal_)
            out_ << "from cache " << name << " -> " << detail << std::endl;
        break;
    case FileOutcome::upToDate:
        ++upToDate_;
        if (!terminal_)
            out_ << "up to date " << name << " -> " << detail << std::endl;
        break;
    case FileOutcome::skipped:
        ++skipped_;
        clearBar();
        err_ << "skipped " << name << ": " << detail << std::endl;
        break;
    case FileOutcome::failed:
        ++failed_;
        clearBar();
        err_ << "failed " << name << ": " << detail << std::endl;
        break;
    }
    // Skipped and failed files have erased the bar, so it is redrawn at once rather than when the
    // 0.1 s have passed.
    drawBar(outcome == FileOutcome::failed || outcome == FileOutcome::skipped);
}

void BatchReport::audioDone(std::uintmax_t bytes) {
    std::lock_guard guard(lock_);
    state_.bytesDone += bytes;
}

void BatchReport::notStoredInTag(const std::string& reason) {
    std::lock_guard guard(lock_);
    ++notStored_[reason];
}

void BatchReport::notStoredInDatabase(const std::string& reason, std::size_t files) {
    std::lock_guard guard(lock_);
    notInDatabase_[reason] += files;
}

std::size_t BatchReport::inFlight() const {
    std::lock_guard guard(lock_);
    // The smaller of the two is subtracted because the counts are unsigned: 2 started and 3 done
    // give 0, not a huge number.
    return started_ - std::min(started_, state_.done);
}

std::size_t BatchReport::startedCount() const {
    std::lock_guard guard(lock_);
    return started_;
}

void BatchReport::setFailureLimit(std::size_t limit) {
    std::lock_guard guard(lock_);
    failureLimit_ = limit;
}

bool BatchReport::failureLimitReached() const {
    std::lock_guard guard(lock_);
    // A limit of 0 never stops the batch. Workers already drawing may fail after the limit is
    // reached, so 4 failures also meet a limit of 3.
    return failureLimit_ > 0 && failed_ >= failureLimit_;
}

void BatchReport::note(const std::string& line) {
    std::lock_guard guard(lock_);
    clearBar();
    err_ << line << std::endl;
    drawBar(true);
}

// Lets the waiting thread keep the elapsed time moving while no file starts or ends.
void BatchReport::tick() {
    std::lock_guard guard(lock_);
    drawBar(false);
}

void BatchReport::summary(bool interrupted, bool untried) {
    std::lock_guard guard(lock_);
    // The last bar stays on screen: the newline moves below it, and clearing barShown_ keeps a
    // later clearBar from erasing the wrong line.
    if (terminal_) {
        state_.current.clear();
        drawBar(true);
        err_ << "\n";
        barShown_ = false;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", elapsed());
    // An interruption is named before the failure limit when both apply.
    if (interrupted)
        out_ << "stopped: ";
    else if (untried && failureLimit_ > 0 && failed_ >= failureLimit_)
        out_ << "stopped after " << failed_ << " failures: ";
    out_ << "rendered " << rendered_ << ", from cache " << fromCache_ << ", failed " << failed_;
    if (upToDate_ > 0)
        out_ << ", up to date " << upToDate_;
    if (skipped_ > 0)
        out_ << ", skipped " << skipped_;
    // Adds nothing when no file was counted. Counts of 2 for "a" and 1 for "b" under "tag" give ",
    // not stored in tag 3 (a: 2, b: 1)", in the map's sorted order.
    const auto byReason = [&](const char* what, const std::map<std::string, std::size_t>& counts) {
        if (counts.empty())
            return;
        std::size_t total = 0;
        std::string reasons;
        for (const auto& [reason, count] : counts) {
            total += count;
            reasons += (reasons.empty() ? "" : ", ") + reason + ": " + std::to_string(count);
        }
        out_ << ", not stored in " << what << " " << total << " (" << reasons << ")";
    };
    byReason("tag", notStored_);
    byReason("database", notInDatabase_);
    out_ << " in " << seconds << " s" << std::endl;
}

bool BatchReport::anyFailed() const {
    std::lock_guard guard(lock_);
    return failed_ > 0;
}

} // namespace ravlo::cli
