// SPDX-License-Identifier: MIT

#include "batch/BatchWorker.h"

#include "batch/BatchReport.h"
#include "batch/InputWalk.h"
#include "batch/KeyedLocks.h"
#include "batch/OutputNames.h"
#include "batch/PictureFile.h"
#include "batch/TargetClaims.h"
#include "batch/UpToDate.h"
#include "commands/Commands.h"
#include "commands/InputProblem.h"
#include "commands/OutputGuard.h"
#include "commands/TagDump.h"
#include "commands/WaveformData.h"
#include "platform/io/Files.h"
#include "renderer/DatabaseFlush.h"
#include "tags/id3v2.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ravlo::cli {
namespace fs = std::filesystem;

namespace {

// Folder names resolved, so two names of one folder share one lock.
std::string physicalName(const fs::path& path) {
    // weakly_canonical resolves links in the part of the path that exists and normalises the rest
    // as text, so the file itself need not exist for a key to come out.
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    // When resolving fails the key is only the absolute name tidied as text, with its links left
    // as they are. This form of absolute can throw; render calls it inside its try, so a throw
    // ends as a failed file.
    return ec ? fs::absolute(path).lexically_normal().string() : resolved.string();
}

// The types whose own tag the renderer stores samples in.
bool takesSamplesInTag(const std::string& path) {
    // Only picks the wording in reportTagNotStored; what the renderer does with a file does not
    // depend on this list. "Song.MP3" gives ".MP3", then ".mp3", and matches.
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".mp3" || ext == ".mp2" || ext == ".mp1" || ext == ".flac" || ext == ".aac";
}

// Words with the system's reason behind them, when it gave one.
std::string withSystemReason(const char* words, int systemError) {
    if (systemError == 0)
        return words;
    return std::string(words) + ": " + std::strerror(systemError);
}

// However a file's render ends, its audio counts as gone through.
class AudioDone {
public:
    // render makes one right after started, so every way out of it, early return or not, adds the
    // bytes. The destructor runs after the return path's call to finished.
    AudioDone(BatchReport& report, std::uintmax_t bytes) : report_(report), bytes_(bytes) {}
    ~AudioDone() { report_.audioDone(bytes_); }
    // A copy would add the same bytes a second time when it is destroyed.
    AudioDone(const AudioDone&) = delete;
    AudioDone& operator=(const AudioDone&) = delete;

private:
    BatchReport& report_;
    std::uintmax_t bytes_;
};

} // namespace

// Options and choices are copied; the rest is kept by reference or pointer, so the arguments,
// start picture, names, locks, report, claims and guard must outlive the worker. A null dataNames
// turns waveform data off everywhere below.
BatchWorker::BatchWorker(const PictureArgs& args, const TSamplePictureOptions& options,
                         const TBitmap32& startPicture, const OutputNames& names,
                         const OutputNames* dataNames, KeyedLocks& locks, BatchReport& report,
                         TargetClaims& claims, const WorkerChoices& choices,
                         const OutputGuard& guard)
    : args_(args), options_(options), start_(startPicture), names_(names), dataNames_(dataNames),
      locks_(locks), report_(report), claims_(claims), choices_(choices), guard_(guard) {}

std::string BatchWorker::unreadableReason(const std::string& path) {
    return InputFileProblem(path);
}

void BatchWorker::writeWaveformData(const std::string& path, const TSampleCache& samples,
                                    const std::string& target) const {
    // Read from the file: a picture from a cache stores no rate.
    const TSamplePictureFormat picture = DecodedPictureFormat(path);
    // A rate of 0 means it could not be read. The throw leaves before the target is touched, and
    // render's catch turns it into the file's failure reason.
    if (picture.SampleRate == 0)
        throw std::runtime_error("cannot read the sample rate for its waveform data");
    const WaveformDataFormat format{picture.SampleRate, picture.FramesPerPair, choices_.dataBits};
    WriteFileReplacing(
        target,
        [&](const std::string& temporary) {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            WriteWaveformDat(out, samples, format);
            // Closed before the test: buffered bytes go out on close, so a full disk may show up
            // in the stream's state only then. The message names the target, since the temporary
            // name would mean nothing to the user.
            out.close();
            if (!out)
                throw std::runtime_error("cannot write " + target);
        },
        guard_.policy(OutputKind::waveformData));
}

std::string BatchWorker::outputRefused(const std::string& target,
                                       const std::string& dataTarget) const {
    // The picture is asked about first and the first refusal is returned alone. The data's name is
    // looked at only when data is wanted; otherwise it is an empty string.
    if (std::string why = guard_.whyNotWrite(target, OutputKind::picture); !why.empty())
        return target + " is not replaced: " + why;
    if (dataNames_) {
        if (std::string why = guard_.whyNotWrite(dataTarget, OutputKind::waveformData);
            !why.empty())
            return dataTarget + " is not replaced: " + why;
    }
    return {};
}

bool BatchWorker::claimTargets(const InputItem& item, std::string& target,
                               std::string& dataTarget) {
    target = names_.target(item.relative);
    dataTarget = dataNames_ ? dataNames_->target(item.relative) : std::string();
    // An empty data name counts as a failure only when data was asked for. Once this returns
    // false, finished has been called and render must not call it again.
    if (target.empty() || (dataNames_ && dataTarget.empty())) {
        report_.finished(item.path, FileOutcome::failed,
                         "its picture's name would lie outside the output folder");
        return false;
    }
    // The data's names follow the pictures', so the picture speaks for both.
    std::string heldAs;
    // An empty answer means the name now belongs to this input; otherwise it is the input that
    // took it earlier, and heldAs is the name it took. Equal names mean a plain clash; "Air.png"
    // against a held "air.png" gets the letter case message.
    if (const std::string first = claims_.claim(target, item.path, &heldAs); !first.empty()) {
        report_.finished(item.path, FileOutcome::failed,
                         heldAs == target
                             ? "its picture " + target + " is already " + first +
                                   "'s (the --name pattern gives both one name)"
                             : "its picture " + target + " is the file " + heldAs + " of " + first +
                                   " (the output folder does not tell letter case apart)");
        return false;
    }
    return true;
}

void BatchWorker::reportTagNotStored(const std::string& path, const ravlo::RenderReport& rendered) {
    // Samples that came from a cache were not due to be stored, so only a fresh extraction whose
    // tag was not written goes on. The first reason that fits below is the only one counted for
    // the file.
    if (!options_.StoreInTag || rendered.origin != ravlo::SampleOrigin::extraction ||
        rendered.tagWritten)
        return;
    if (!takesSamplesInTag(path)) {
        report_.notStoredInTag("format without a tag for them");
        return;
    }
    if (const char* why = TagSaveRefusal(rendered.tagSaveResult)) {
        report_.notStoredInTag(why);
        return;
    }
    // A negative result means the attributes could not be had. The sign is tested first because -1
    // has all bits set and would pass for read-only; such a file falls through to the general
    // reason.
    const int attributes = ravlo::io::FileGetAttr(path);
    if (attributes >= 0 && (attributes & faReadOnly))
        report_.notStoredInTag("read-only file");
    else if (attributes >= 0 && (attributes & (faHidden | faSysFile)))
        report_.notStoredInTag("hidden or system file");
    else
        report_.notStoredInTag(
            withSystemReason("tag could not be saved", rendered.tagSaveSystemError));
}

void BatchWorker::reportDatabaseNotStored(const ravlo::RenderReport& rendered) {
    if (!options_.StoreInThumbDatabase)
        return;
    // One text serves both counts below: a single save can lose samples of earlier files along
    // with this one's. With 3 earlier files and this one lost, the reason rises by 4.
    const std::string why = withSystemReason(
        rendered.databaseNotStored ? rendered.databaseNotStored : "the database could not be saved",
        rendered.databaseSaveSystemError);
    if (rendered.databaseEarlierNotStored > 0)
        report_.notStoredInDatabase(why, rendered.databaseEarlierNotStored);
    if (!rendered.databaseWritten && rendered.databaseNotStored != nullptr)
        report_.notStoredInDatabase(why);
}

void BatchWorker::finish() {
    const ravlo::DatabaseFlushReport flushed = ravlo::FlushThumbDatabase();
    // The whole number is added under one reason, so a flush that loses 5 files raises it by 5.
    if (flushed.notStored > 0)
        report_.notStoredInDatabase(
            withSystemReason(flushed.reason ? flushed.reason : "the database could not be saved",
                             flushed.systemError),
            flushed.notStored);
}

// Checks that need no decoding come first. Each return follows exactly one call to finished, made
// here or in claimTargets, so the report's started and finished files stay paired.
void BatchWorker::render(const InputItem& item) {
    const std::string& shown = item.path;
    report_.started(shown);
    // The object needs a name: an unnamed one would be destroyed at the end of this statement and
    // count the audio before any work on it.
    const AudioDone done(report_, item.bytes);
    if (!item.error.empty()) {
        report_.finished(shown, item.skipped ? FileOutcome::skipped : FileOutcome::failed,
                         item.error);
        return;
    }
    std::string target, dataTarget;
    // Names are claimed before the up-to-date check, so a file that is then left alone still holds
    // its name and a later input cannot take it.
    if (!claimTargets(item, target, dataTarget))
        return;
    if (choices_.skipExisting) {
        // With waveform data wanted, the age check is given both names, not the picture's alone.
        std::vector<std::string> outputs{target};
        if (dataNames_)
            outputs.push_back(dataTarget);
        if (OutputsNewerThan(item.path, outputs)) {
            report_.finished(shown, FileOutcome::upToDate, target);
            return;
        }
    }
    if (const std::string reason = unreadableReason(item.path); !reason.empty()) {
        report_.finished(shown, FileOutcome::failed, reason);
        return;
    }
    // Checked before the decoding too, which it would waste.
    if (const std::string reason = outputRefused(target, dataTarget); !reason.empty()) {
        report_.finished(shown, FileOutcome::failed, reason);
        return;
    }
    ravlo::RenderReport rendered;
    // Lives only for this file, so a long batch keeps nothing of it.
    TSampleCache samples;
    bool drawn = false;
    try {
        // The same bitmap serves file after file; without this the next waveform would be drawn
        // over the last one.
        picture_.Assign(start_);
        // The database is not held here: the renderer takes its turn at it
        // only to read, add and save, so files of one folder decode at once.
        std::optional<KeyedLocks::Hold> tagHold;
        // The lock is keyed by the resolved name, so two links to one audio file take turns at its
        // tag. It ends with the try block, before the outputs are written.
        if (options_.StoreInTag)
            tagHold.emplace(locks_.lock("tag:" + physicalName(item.path)));
        drawn = DrawPicture(item.path, args_, options_, picture_, rendered, samples);
    } catch (const std::exception& e) {
        report_.finished(shown, FileOutcome::failed, e.what());
        return;
    }
    if (!drawn) {
        // The most specific reason wins: too long a recording, then a decoder failure with its
        // text, then the general message.
        report_.finished(shown, FileOutcome::failed,
                         rendered.recordingTooLong
                             ? RecordingTooLongText(DecodedSampleRate(item.path))
                         : rendered.failure == ravlo::RenderFailure::decodeFailed
                             ? "no samples: " + ravlo::RenderFailureText(rendered)
                             : std::string(kNotDecodable));
        return;
    }
    // Not a failure: the picture is still written. This line names the file, while
    // reportTagNotStored adds only to the summary's count.
    if (const char* why = TagSaveRefusal(rendered.tagSaveResult))
        report_.note("ravlo render: " + shown + ": samples not stored in its tag: " + why);
    try {
        // A throw from either write makes the file failed. The picture goes first, so it is
        // already in place when the data cannot be written.
        SavePngReplacing(picture_, target, guard_.policy(OutputKind::picture));
        if (dataNames_)
            writeWaveformData(item.path, samples, dataTarget);
    } catch (const std::exception& e) {
        report_.finished(shown, FileOutcome::failed, e.what());
        return;
    }
    // Reached only once the outputs are written, so files that failed earlier do not appear in
    // these counts.
    reportTagNotStored(item.path, rendered);
    reportDatabaseNotStored(rendered);
    // The low byte is masked off before comparing: 0x1234 & 0xFF00 is 0x1200. The message below
    // relies on TagSaveRefusal giving text for this result, since a null pointer may not be added
    // to a string.
    if ((rendered.tagSaveResult & 0xFF00) == idrSaveInterrupted) {
        // The audio file itself is left changed until its next load: never a
        // success.
        report_.finished(shown, FileOutcome::failed,
                         std::string("its tag save failed part way: ") +
                             TagSaveRefusal(rendered.tagSaveResult));
        return;
    }
    // Samples from either store count as cached, whether or not the picture itself is new.
    const bool cached = rendered.origin == ravlo::SampleOrigin::tag ||
                        rendered.origin == ravlo::SampleOrigin::thumbDatabase;
    report_.finished(shown, cached ? FileOutcome::fromCache : FileOutcome::rendered, target);
}

} // namespace ravlo::cli
