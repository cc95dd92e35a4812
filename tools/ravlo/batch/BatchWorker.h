// SPDX-License-Identifier: MIT

#pragma once

// One worker of a batch render: its own copy of the starting picture and of
// the renderer's options, and through them its own decoder handle, tag and
// database objects for each file it draws.

#include "commands/PictureSettings.h"
#include "platform/graphics/Bitmap32.h"
#include "renderer/Ravlo.h"

#include <string>

namespace ravlo::cli {

struct InputItem;
class BatchReport;
class KeyedLocks;
class OutputGuard;
class OutputNames;
class TargetClaims;

// What a batch asks of every worker beyond the picture itself.
struct WorkerChoices {
    bool skipExisting = false; // leave a file whose outputs are newer alone
    int dataBits = 8;          // of the waveform data's values
};

class BatchWorker {
public:
    BatchWorker(const PictureArgs& args, const TSamplePictureOptions& options,
                const TBitmap32& startPicture, const OutputNames& names,
                const OutputNames* dataNames, KeyedLocks& locks, BatchReport& report,
                TargetClaims& claims, const WorkerChoices& choices, const OutputGuard& guard);

    // Draws one input and writes its picture; every outcome goes to the
    // report, nothing of the file is kept afterwards.
    void render(const InputItem& item);
    // Saves what the worker's thread kept of its folder's database and has
    // not saved yet; called on that thread after its last file.
    void finish();

private:
    // Why the file cannot be read at all, or empty when it can.
    static std::string unreadableReason(const std::string& path);
    // Writes the waveform data as the picture is written (temporary file,
    // then rename); raises std::runtime_error with the reason when it cannot.
    void writeWaveformData(const std::string& path, const TSampleCache& samples,
                           const std::string& target) const;
    // The outputs' names, or why they cannot be had; false when the file
    // was reported already.
    bool claimTargets(const InputItem& item, std::string& target, std::string& dataTarget);
    // Counts why samples asked to go into the tag did not.
    void reportTagNotStored(const std::string& path, const ravlo::RenderReport& rendered);
    // Counts why samples asked to go into the database did not.
    void reportDatabaseNotStored(const ravlo::RenderReport& rendered);
    // Why an output may not be written over what stands at its name (an
    // input, a file of another kind); empty when it may.
    std::string outputRefused(const std::string& target, const std::string& dataTarget) const;

    const PictureArgs& args_;
    TSamplePictureOptions options_;
    // The run's one start picture, decoded once and only read here: each
    // worker holds just the picture it draws on.
    const TBitmap32& start_;
    TBitmap32 picture_;
    const OutputNames& names_;
    const OutputNames* dataNames_; // null: no waveform data
    KeyedLocks& locks_;
    BatchReport& report_;
    TargetClaims& claims_;
    const WorkerChoices choices_;
    const OutputGuard& guard_;
};

} // namespace ravlo::cli
