#include "batch/BatchWorker.h"

#include "batch/BatchReport.h"
#include "batch/InputWalk.h"
#include "batch/KeyedLocks.h"
#include "batch/OutputNames.h"
#include "batch/PictureFile.h"
#include "commands/WaveformData.h"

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
                         const OutputNames* dataNames, KeyedLocks& locks, BatchReport& report)
    : args_(args), options_(options), names_(names), dataNames_(dataNames), locks_(locks),
      report_(report) {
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

void BatchWorker::writeWaveformData(const std::string& path, const TSampleCache& samples,
                                    const std::string& target) {
    // Read from the file's header: a picture from a cache stores no rate.
    const std::uint32_t rate = DecodedSampleRate(path);
    if (rate == 0)
        throw std::runtime_error("cannot read the sample rate for its waveform data");
    WriteFileReplacing(target, [&](const std::string& temporary) {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        WriteWaveformDat(out, samples, rate);
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + target);
    });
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
    ravlo::RenderReport rendered;
    // Lives only for this file, so a long batch keeps nothing of it.
    TSampleCache samples;
    bool drawn = false;
    try {
        picture_.Assign(start_);
        // The database is not held here: the renderer takes its turn at it
        // only to read, add and save, so files of one folder decode at once.
        std::optional<KeyedLocks::Hold> tagHold;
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
    try {
        SavePngReplacing(picture_, target);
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
