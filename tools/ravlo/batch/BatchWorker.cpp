#include "batch/BatchWorker.h"

#include "batch/BatchReport.h"
#include "batch/InputWalk.h"
#include "batch/KeyedLocks.h"
#include "batch/OutputNames.h"
#include "batch/PictureFile.h"
#include "commands/OutputGuard.h"
#include "commands/TagDump.h"
#include "commands/WaveformData.h"
#include "platform/io/Files.h"
#include "thumbs/ThumbDatabase.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ravlo::cli {
namespace fs = std::filesystem;

namespace {

// Folder names resolved, so two names of one folder share one lock.
std::string physicalName(const fs::path& path) {
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? fs::absolute(path).lexically_normal().string() : resolved.string();
}

} // namespace

BatchWorker::BatchWorker(const PictureArgs& args, const TSamplePictureOptions& options,
                         const TBitmap32& startPicture, const OutputNames& names,
                         const OutputNames* dataNames, KeyedLocks& locks, BatchReport& report,
                         const OutputGuard& guard)
    : args_(args), options_(options), names_(names), dataNames_(dataNames), locks_(locks),
      report_(report), guard_(guard) {
    start_.Assign(startPicture);
}

std::string BatchWorker::unreadableReason(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::string("cannot read: ") + std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "is a folder";
    // A pipe or device would block the decoder or never end.
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string("cannot read: ") + std::strerror(errno);
    ::close(fd);
    if (info.st_size == 0)
        return "empty file";
    return {};
}

// The renderer saves into the named database when it exists, else into the
// one in the file's folder; renders that save into one database take turns.
std::string BatchWorker::databaseKey(const std::string& path) const {
    if (!args_.thumbDatabase.empty() && ravlo::io::FileExists(args_.thumbDatabase))
        return "db:" + physicalName(args_.thumbDatabase);
    return "db:" +
           physicalName(fs::path(path).parent_path().empty() ? fs::path(".")
                                                             : fs::path(path).parent_path()) +
           "/" + ravlo::kThumbDatabaseFileName;
}

void BatchWorker::writeWaveformData(const std::string& path, const TSampleCache& samples,
                                    const std::string& target) const {
    // Read from the file's header: a picture from a cache stores no rate.
    const std::uint32_t rate = DecodedSampleRate(path);
    if (rate == 0)
        throw std::runtime_error("cannot read the sample rate for its waveform data");
    WriteFileReplacing(
        target,
        [&](const std::string& temporary) {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            WriteWaveformDat(out, samples, rate);
            out.close();
            if (!out)
                throw std::runtime_error("cannot write " + target);
        },
        guard_.policy(OutputKind::waveformData));
}

std::string BatchWorker::outputRefused(const std::string& target,
                                       const std::string& dataTarget) const {
    if (std::string why = guard_.whyNotWrite(target, OutputKind::picture); !why.empty())
        return target + " is not replaced: " + why;
    if (dataNames_) {
        if (std::string why = guard_.whyNotWrite(dataTarget, OutputKind::waveformData);
            !why.empty())
            return dataTarget + " is not replaced: " + why;
    }
    return {};
}

void BatchWorker::render(const InputItem& item) {
    const std::string& shown = item.path;
    report_.started(shown);
    if (!item.error.empty()) {
        report_.finished(shown, FileOutcome::failed, item.error);
        return;
    }
    const std::string target = names_.target(item.relative);
    const std::string dataTarget = dataNames_ ? dataNames_->target(item.relative) : std::string();
    if (target.empty() || (dataNames_ && dataTarget.empty())) {
        report_.finished(shown, FileOutcome::failed,
                         "its picture's name would lie outside the output folder");
        return;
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
        picture_.Assign(start_);
        // Database before tag, always, so two workers never wait on each
        // other in opposite order.
        std::optional<KeyedLocks::Hold> databaseHold, tagHold;
        if (options_.StoreInThumbDatabase)
            databaseHold.emplace(locks_.lock(databaseKey(item.path)));
        if (options_.StoreInTag)
            tagHold.emplace(locks_.lock("tag:" + physicalName(item.path)));
        drawn = DrawPicture(item.path, args_, options_, picture_, rendered, samples);
    } catch (const std::exception& e) {
        report_.finished(shown, FileOutcome::failed, e.what());
        return;
    }
    if (!drawn) {
        report_.finished(shown, FileOutcome::failed,
                         "no samples: not audio the decoders read, or damaged");
        return;
    }
    if (const char* why = TagSaveRefusal(rendered.tagSaveResult))
        report_.note("ravlo render: " + shown + ": samples not stored in its tag: " + why);
    try {
        SavePngReplacing(picture_, target, guard_.policy(OutputKind::picture));
        if (dataNames_)
            writeWaveformData(item.path, samples, dataTarget);
    } catch (const std::exception& e) {
        report_.finished(shown, FileOutcome::failed, e.what());
        return;
    }
    const bool cached = rendered.origin == ravlo::SampleOrigin::tag ||
                        rendered.origin == ravlo::SampleOrigin::thumbDatabase;
    report_.finished(shown, cached ? FileOutcome::fromCache : FileOutcome::rendered, target);
}

} // namespace ravlo::cli
