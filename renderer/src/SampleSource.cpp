// SPDX-License-Identifier: MIT
//
// The cache steps of every render: the audio file's own tag, then the
// folder's thumbnail database, then the decoder; what was decoded is
// stored back by the options.

#include "SampleSource.h"

#include "KeptDatabase.h"
#include "platform/io/FileHandle.h"
#include "platform/io/Files.h"
#include "platform/io/Id3v2Header.h"
#include "platform/io/Streams.h"
#include "renderer/BASSSampler.h"
#include "tags/id3v2.h"
#include "thumbs/ThumbDatabase.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace ravlo::detail {
namespace {

using ravlo::ExtractionResult;

// File types whose own tag takes the samples; other types are read from
// their tag too, but never written.
constexpr const char* kTaggedExtensions[] = {".MP3", ".MP2", ".MP1", ".FLAC", ".AAC"};

std::string upperExtension(const std::string& fileName) {
    const std::string name = ravlo::io::ExtractFileName(fileName);
    const auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ext;
}

bool takesSamplesInTag(const std::string& fileName) {
    const std::string ext = upperExtension(fileName);
    return std::any_of(std::begin(kTaggedExtensions), std::end(kTaggedExtensions),
                       [&](const char* e) { return ext == e; });
}

// Measures one step into a report field, also when the step raises.
class StepTimer {
public:
    explicit StepTimer(double& target) : target_(target) {}
    ~StepTimer() {
        target_ = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    }
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    double& target_;
    Clock::time_point start_ = Clock::now();
};

bool startsWithTagMarker(const std::string& fileName) {
    std::uint8_t marker[3] = {};
    const ravlo::io::FileHandle file = ravlo::io::OpenForReading(fileName);
    return file.valid() && ravlo::io::ReadExactlyAt(file.get(), marker, sizeof marker, 0) &&
           ravlo::io::HasId3v2Magic(marker);
}

void copyStream(TMemoryStream& stream, TSampleCache& cache) {
    cache.resize(static_cast<std::size_t>(stream.GetSize()));
    if (!cache.empty()) {
        std::memcpy(cache.data(), stream.GetMemory(), cache.size());
    }
}

enum class DatabaseFileKind : std::uint8_t {
    usable,  // missing, empty, or a database laid out as the component writes it
    damaged, // an ID3v2 tag whose catalogue no longer pairs with its frames
    foreign, // anything else: not ours to write into
};

// What the file that db has just loaded turned out to be. A damaged database
// would refuse every new entry for good, so the folder would be decoded on
// every render; it is rebuilt instead. A file that did not load as a tag
// (another program's file of that name, or a tag the library cannot read)
// is left as it is.
DatabaseFileKind databaseFileKind(const TThumbDatabase& db, const std::string& file) {
    // Its entries are all still in the file; rebuilt, it would lose them.
    if (db.CatalogRefused()) {
        return DatabaseFileKind::foreign;
    }
    if (!ravlo::io::FileExists(file) || ravlo::io::FileSizeOf(file) == 0) {
        return DatabaseFileKind::usable;
    }
    const Tid3v2tag& tag = *db.DatabaseTag;
    if (!tag.Loaded || !idSucceeded(tag.LoadResult)) {
        return DatabaseFileKind::foreign;
    }
    return db.CatalogPairsWithFrames() ? DatabaseFileKind::usable : DatabaseFileKind::damaged;
}

// An entry records the file's modification time in its first user value,
// in nanoseconds: a file rewritten at the same length (a re-export) then
// misses. Entries written before carry -1 there and are trusted by size,
// as they always were.
constexpr std::int64_t kNoModificationTime = -1;

// The decoded file's state as far as the database sees it: which file, its
// size and its modification time. A file renamed over or rewritten during
// the decoding differs in one of them.
bool sameState(const std::optional<ravlo::io::FileIdentity>& a,
               const std::optional<ravlo::io::FileIdentity>& b) {
    return a && b && a->sameFile(*b) && a->size == b->size && a->modified == b->modified;
}

// One render's working objects and its choice of database file.
class CacheSteps {
public:
    CacheSteps(const std::string& fileName, const TSamplePictureOptions& options)
        : fileName_(fileName), options_(options) {}

    void readTag(TSampleCache& cache) {
        tagLoadResult_ = tag_.LoadFromFile(fileName_, 0);
        ReadSampleCache(tag_, cache);
    }

    // A tag is written only when the file's own loaded, or when it has none.
    // A file that starts with "ID3" but did not load (another version, a
    // header or body the library cannot read) keeps what stands there: a
    // new tag in front of it would leave the file with two.
    bool tagWritable() const {
        if (!tagLoadResult_) {
            return false;
        }
        if (*tagLoadResult_ < 0x100) {
            return true;
        }
        return *tagLoadResult_ == idrNoTag && !startsWithTagMarker(fileName_);
    }

    void readDatabase(TSampleCache& cache) {
        const std::string file = databaseFile();
        noteEarlier(KeptDatabase::leaveOthersThan(file));
        TThumbDatabase& db = database(file);
        TMemoryStream stream;
        std::int64_t userValue1 = 0;
        std::int64_t userValue2 = 0;
        std::string frameId;
        if (!db.ReadEntry(fileName_, stream, userValue1, userValue2, frameId) ||
            frameId != SampleCacheFrameID) {
            return;
        }
        if (userValue1 != kNoModificationTime) {
            const auto present = ravlo::io::IdentityOf(fileName_);
            if (!present || present->modified != userValue1) {
                return;
            }
        }
        copyStream(stream, cache);
    }

    // The state of the file about to be read or decoded, and whether it is
    // still that state afterwards: samples of a file that another program
    // replaced or rewrote meanwhile belong to neither file.
    void decoding() { stored_ = ravlo::io::IdentityOf(fileName_); }
    void decoded() {
        if (!sameState(stored_, ravlo::io::IdentityOf(fileName_))) {
            stored_.reset();
        }
    }

    // True when the tag was saved with a success code; why not in `why`.
    bool writeTag(const TSampleCache& cache, std::string& why) {
        if (!WriteSampleCache(tag_, cache, true)) {
            why = "the samples could not be put into the tag";
            return false;
        }
        saveResult_ = tag_.SaveToFile(fileName_, idKeepVersion, idKeepRevision, idKeepOffset);
        if (!idSucceeded(saveResult_)) {
            why = TagResultText(saveResult_, TTagOperation::Save);
        }
        // The save checked that it wrote the file it read: what it left is
        // the state the database entry describes.
        if (idSucceeded(saveResult_) && stored_) {
            stored_ = ravlo::io::IdentityOf(fileName_);
        }
        return idSucceeded(saveResult_);
    }

    // Why tagWritable() refused, in words.
    std::string tagNotWritableReason() const {
        if (!tagLoadResult_) {
            return "the file's tag could not be read";
        }
        if (*tagLoadResult_ == idrNoTag) {
            return "the file starts with \"ID3\" but holds no tag this library reads: it is left "
                   "as it is";
        }
        return "the file holds a tag this library cannot rewrite (" +
               TagResultText(*tagLoadResult_, TTagOperation::Load) + "): it is left as it is";
    }

    std::uint16_t tagSaveResult() const { return saveResult_; }
    int tagSaveSystemError() const { return tag_.SaveSystemError; }

    // Why the last writeDatabase stored nothing, and the system's reason.
    const char* databaseRefusal() const { return databaseRefusal_; }
    int databaseSystemError() const { return databaseErrno_; }
    std::size_t databaseAlsoNotStored() const { return notStoredAlso_; }

    // True when the database took the samples; why not in `why`.
    bool writeDatabase(const TSampleCache& cache, std::string& why) {
        databaseRefusal_ = nullptr;
        const bool written = storeInDatabase(cache);
        if (written) {
            databaseRefusal_ = nullptr;
        } else if (databaseRefusal_ == nullptr) {
            databaseRefusal_ = "the database could not be saved";
        }
        if (!written) {
            why = std::string(databaseRefusal_) + " (" + databaseFile() + ")";
            if (!lastSaveError_.empty()) {
                why += ": " + lastSaveError_;
            }
        }
        return written;
    }

private:
    bool storeInDatabase(const TSampleCache& cache) {
        constexpr const char* kChanged = "the file changed while it was read";
        if (!stored_) {
            databaseRefusal_ = kChanged;
            return false;
        }
        const std::string file = databaseFile();
        noteEarlier(KeptDatabase::leaveOthersThan(file));
        // Read again in this writer's turn when another render saved since
        // the lookup: its entry stays in the file.
        const ravlo::ThumbDatabaseUpdateLock turn(file);
        TThumbDatabase& db = database(file);
        switch (databaseFileKind(db, file)) {
        case DatabaseFileKind::foreign:
            databaseRefusal_ = db.CatalogRefused()
                                   ? "its catalogue is too large to read"
                                   : "the database file is not a thumbnail database";
            return false;
        case DatabaseFileKind::damaged:
            db.Rebuild();
            break;
        case DatabaseFileKind::usable:
            break;
        }
        TMemoryStream stream;
        stream.WriteBuffer(cache.data(), static_cast<std::int64_t>(cache.size()));
        // An entry of the same size but another time is stale: replaced.
        const bool stale = recordedOtherTime(db);
        db.AddEntry(fileName_, stream, stored_->modified, kNoModificationTime, SampleCacheFrameID,
                    TThumbDatabase::tdCompressed,
                    stale ? TThumbDatabase::tdForce : TThumbDatabase::tdWhenSizeChanged);
        // The entry took the size the file has now; it must still be the
        // file whose samples these are.
        if (!sameState(stored_, ravlo::io::IdentityOf(fileName_))) {
            KeptDatabase::discardChanges();
            databaseRefusal_ = kChanged;
            return false;
        }
        if (db.FindEntry(fileName_) == 0) {
            databaseRefusal_ = db.Catalog.size() + 4 > db.MaxCatalogLines
                                   ? "the database holds as many entries as it can"
                                   : "the entry could not be added";
            return false;
        }
        if (!KeptDatabase::added({fileName_, db.KeyFolder, cache, stored_->modified})) {
            return true; // saved with a later file's entry, or by the thread's flush
        }
        if (!db.SaveToFile(file)) {
            databaseErrno_ = db.DatabaseTag->SaveSystemError;
            lastSaveError_ = db.LastSaveError;
            // This file's samples and those that waited for this save.
            notStoredAlso_ += KeptDatabase::saveFailed() - 1;
            return false;
        }
        KeptDatabase::saved(file);
        return true;
    }

    // A save of another folder's kept database that failed on the way.
    void noteEarlier(const ravlo::DatabaseFlushReport& earlier) {
        notStoredAlso_ += earlier.notStored;
    }

    // True when the file's entry (by name and size) names another
    // modification time than the decoded file's.
    bool recordedOtherTime(TThumbDatabase& db) const {
        const std::int64_t n = db.FindEntry(fileName_);
        if (n == 0) {
            return false;
        }
        const auto line = static_cast<std::size_t>(n - 1) * 4 + 2;
        return line >= db.Catalog.size() || db.Catalog[line] != std::to_string(stored_->modified);
    }

    // The database object for file. A database the caller named may serve
    // files of many folders, so its entries are kept apart by folder; the
    // folder's own database finds them by name.
    TThumbDatabase& database(const std::string& file) {
        // The thread's kept one: valid until the next call.
        TThumbDatabase& db = KeptDatabase::of(file);
        db.KeyFolder.clear();
        if (file == options_.ThumbDatabaseFile) {
            const std::string folder = ravlo::io::ExtractFilePath(file);
            db.KeyFolder = folder.empty() ? std::string(".") : folder;
        }
        return db;
    }

    // The named database file when it exists, else the one in the audio
    // file's folder.
    std::string databaseFile() const {
        if (!options_.ThumbDatabaseFile.empty() &&
            ravlo::io::FileExists(options_.ThumbDatabaseFile)) {
            return options_.ThumbDatabaseFile;
        }
        return ravlo::io::ExtractFilePath(fileName_) + ravlo::kThumbDatabaseFileName;
    }

    const std::string& fileName_;
    const TSamplePictureOptions& options_;
    Tid3v2tag tag_;
    std::optional<std::uint16_t> tagLoadResult_; // none until the tag was read
    std::uint16_t saveResult_ = 0;               // of the last tag save
    // The decoded file's state; none before decoding, or when the file
    // changed while it was decoded.
    std::optional<ravlo::io::FileIdentity> stored_;
    const char* databaseRefusal_ = nullptr;
    std::size_t notStoredAlso_ = 0; // samples of earlier renders lost with this store
    int databaseErrno_ = 0;         // the system's reason of a failed database save
    std::string lastSaveError_;     // and the database's own words for it
};

} // namespace

SampleSourceReport ObtainSamples(const std::string& FileName, const TSamplePictureOptions& Options,
                                 TSampleCache& Cache, const SampleRequest& Request) {
    SampleSourceReport report;
    Cache.clear();
    // Each step has its own guard: a cache that fails costs only what it
    // would have given, and the next source is tried.
    // An exception is the step's failure, and its words the reason.
    const auto guarded = [&](SampleStep step, double& ms, std::string& why, const auto& body) {
        StepTimer timer(ms);
        try {
            if (Request.stepStarting) {
                Request.stepStarting(step);
            }
            body();
        } catch (const std::exception& e) {
            why = e.what();
            return false;
        } catch (...) {
            why = "an error of unknown kind";
            return false;
        }
        return true;
    };
    std::unique_ptr<CacheSteps> steps;
    try {
        steps = std::make_unique<CacheSteps>(FileName, Options);
    } catch (...) {
        return report;
    }
    // A failed read may have left part of its bytes behind.
    if (!guarded(SampleStep::tagRead, report.ms.tagRead, report.errors.tagRead, [&] {
            steps->decoding();
            steps->readTag(Cache);
            steps->decoded();
        })) {
        Cache.clear();
    }
    if (!Cache.empty()) {
        report.origin = SampleOrigin::tag;
    }
    if (Cache.empty() && Options.UseThumbDatabase) {
        if (!guarded(SampleStep::databaseRead, report.ms.databaseRead, report.errors.databaseRead,
                     [&] {
                         steps->decoding();
                         steps->readDatabase(Cache);
                         steps->decoded();
                     })) {
            Cache.clear();
        }
        if (!Cache.empty()) {
            report.origin = SampleOrigin::thumbDatabase;
        }
    }
    if (Cache.empty() && BassLoaded) {
        ExtractionResult extraction = ExtractionResult::noSamples;
        if (!guarded(SampleStep::extraction, report.ms.extraction, report.errors.extraction, [&] {
                steps->decoding();
                if (Request.extract) {
                    extraction = Request.extract(FileName, Cache);
                } else {
                    ExtractSamples(FileName, Cache, extraction);
                }
                steps->decoded();
            })) {
            Cache.clear();
        }
        report.recordingTooLong = extraction == ExtractionResult::tooLong;
        // The library keeps its error per thread, and the open was the
        // extraction's last call when it failed.
        if (Cache.empty() && !report.recordingTooLong && BassErrorGetCode != nullptr) {
            report.bassError = BassErrorGetCode();
        }
        // A file that yields no samples is not written to: its tag would
        // only carry an empty frame, and a file of a tagged type that is
        // not audio at all would get a tag put in front of it.
        if (!Cache.empty()) {
            report.origin = SampleOrigin::extraction;
            auto& why = report.errors.tagWrite;
            if (Options.StoreInTag && takesSamplesInTag(FileName) && !steps->tagWritable()) {
                why = steps->tagNotWritableReason();
            } else if (Options.StoreInTag && takesSamplesInTag(FileName)) {
                guarded(SampleStep::tagWrite, report.ms.tagWrite, why,
                        [&] { report.tagWritten = steps->writeTag(Cache, why); });
            }
            report.tagSaveResult = steps->tagSaveResult();
            report.tagSaveSystemError = steps->tagSaveSystemError();
        }
    }
    if (Cache.empty()) {
        report.failure = !BassLoaded               ? ravlo::RenderFailure::noAudioLibrary
                         : report.recordingTooLong ? ravlo::RenderFailure::recordingTooLong
                                                   : ravlo::RenderFailure::decodeFailed;
        return report;
    }
    if (Options.StoreInThumbDatabase &&
        !(Request.skipDatabaseWhenTagWritten && report.tagWritten)) {
        guarded(
            SampleStep::databaseWrite, report.ms.databaseWrite, report.errors.databaseWrite, [&] {
                report.databaseWritten = steps->writeDatabase(Cache, report.errors.databaseWrite);
            });
        if (!report.databaseWritten) {
            report.databaseNotStored =
                steps->databaseRefusal() ? steps->databaseRefusal() : "the store failed";
            report.databaseSaveSystemError = steps->databaseSystemError();
        }
        report.databaseEarlierNotStored = steps->databaseAlsoNotStored();
    }
    return report;
}

} // namespace ravlo::detail
