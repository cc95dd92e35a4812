// The cache steps of every render: the audio file's own tag, then the
// folder's thumbnail database, then the decoder; what was decoded is
// stored back by the options.

#include "SampleSource.h"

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
    if (!cache.empty())
        std::memcpy(cache.data(), stream.GetMemory(), cache.size());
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
    if (!ravlo::io::FileExists(file) || ravlo::io::FileSizeOf(file) == 0)
        return DatabaseFileKind::usable;
    const Tid3v2tag& tag = *db.DatabaseTag;
    if (!tag.Loaded || !idSucceeded(tag.LoadResult))
        return DatabaseFileKind::foreign;
    return db.CatalogPairsWithFrames() ? DatabaseFileKind::usable : DatabaseFileKind::damaged;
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
        if (!tagLoadResult_)
            return false;
        if (*tagLoadResult_ < 0x100)
            return true;
        return *tagLoadResult_ == idrNoTag && !startsWithTagMarker(fileName_);
    }

    void readDatabase(TSampleCache& cache) {
        const std::string file = databaseFile();
        if (!database(file).LoadFromFile(file))
            return;
        TMemoryStream stream;
        std::int64_t userValue1 = 0;
        std::int64_t userValue2 = 0;
        std::string frameId;
        if (db_->ReadEntry(fileName_, stream, userValue1, userValue2, frameId) &&
            frameId == SampleCacheFrameID)
            copyStream(stream, cache);
    }

    // True when the tag was saved with a success code; why not in `why`.
    bool writeTag(const TSampleCache& cache, std::string& why) {
        if (!WriteSampleCache(tag_, cache, true)) {
            why = "the samples could not be put into the tag";
            return false;
        }
        saveResult_ = tag_.SaveToFile(fileName_, idKeepVersion, idKeepRevision, idKeepOffset);
        if (!idSucceeded(saveResult_))
            why = TagResultText(saveResult_, TTagOperation::Save);
        return idSucceeded(saveResult_);
    }

    // Why tagWritable() refused, in words.
    std::string tagNotWritableReason() const {
        if (!tagLoadResult_)
            return "the file's tag could not be read";
        if (*tagLoadResult_ == idrNoTag)
            return "the file starts with \"ID3\" but holds no tag this library reads: it is left "
                   "as it is";
        return "the file holds a tag this library cannot rewrite (" +
               TagResultText(*tagLoadResult_, TTagOperation::Load) + "): it is left as it is";
    }

    std::uint16_t tagSaveResult() const { return saveResult_; }

    // True when the database file took the samples; why not in `why`.
    bool writeDatabase(const TSampleCache& cache, std::string& why) {
        const std::string file = databaseFile();
        TThumbDatabase& db = database(file);
        // Read again in this writer's turn: an entry another render saved
        // since the lookup stays in the file.
        const ravlo::ThumbDatabaseUpdateLock turn(file);
        db.LoadFromFile(file);
        switch (databaseFileKind(db, file)) {
        case DatabaseFileKind::foreign:
            why = "the database file " + file + " is not a thumbnail database: it is left as it is";
            return false;
        case DatabaseFileKind::damaged:
            db.Rebuild();
            break;
        case DatabaseFileKind::usable:
            break;
        }
        TMemoryStream stream;
        stream.WriteBuffer(cache.data(), static_cast<std::int64_t>(cache.size()));
        db.AddEntry(fileName_, stream, -1, -1, SampleCacheFrameID, TThumbDatabase::tdCompressed,
                    TThumbDatabase::tdWhenSizeChanged);
        if (db.EntryCount == 0) {
            why = "the database took no entry for the file";
            return false;
        }
        if (!db.SaveToFile(file)) {
            why = "the database file " + file + " was not written: " + db.LastSaveError;
            return false;
        }
        return true;
    }

private:
    // The database object for file. A database the caller named may serve
    // files of many folders, so its entries are kept apart by folder; the
    // folder's own database finds them by name.
    TThumbDatabase& database(const std::string& file) {
        if (!db_)
            db_ = std::make_unique<TThumbDatabase>();
        db_->KeyFolder.clear();
        if (file == options_.ThumbDatabaseFile) {
            const std::string folder = ravlo::io::ExtractFilePath(file);
            db_->KeyFolder = folder.empty() ? std::string(".") : folder;
        }
        return *db_;
    }

    // The named database file when it exists, else the one in the audio
    // file's folder.
    std::string databaseFile() const {
        if (!options_.ThumbDatabaseFile.empty() &&
            ravlo::io::FileExists(options_.ThumbDatabaseFile))
            return options_.ThumbDatabaseFile;
        return ravlo::io::ExtractFilePath(fileName_) + ravlo::kThumbDatabaseFileName;
    }

    const std::string& fileName_;
    const TSamplePictureOptions& options_;
    Tid3v2tag tag_;
    std::optional<std::uint16_t> tagLoadResult_; // none until the tag was read
    std::uint16_t saveResult_ = 0;               // of the last tag save
    std::unique_ptr<TThumbDatabase> db_;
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
            if (Request.stepStarting)
                Request.stepStarting(step);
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
    if (!guarded(SampleStep::tagRead, report.ms.tagRead, report.errors.tagRead,
                 [&] { steps->readTag(Cache); }))
        Cache.clear();
    if (!Cache.empty())
        report.origin = SampleOrigin::tag;
    if (Cache.empty() && Options.UseThumbDatabase) {
        if (!guarded(SampleStep::databaseRead, report.ms.databaseRead, report.errors.databaseRead,
                     [&] { steps->readDatabase(Cache); }))
            Cache.clear();
        if (!Cache.empty())
            report.origin = SampleOrigin::thumbDatabase;
    }
    if (Cache.empty() && BassLoaded) {
        ExtractionResult extraction = ExtractionResult::noSamples;
        if (!guarded(SampleStep::extraction, report.ms.extraction, report.errors.extraction, [&] {
                if (Request.extract)
                    extraction = Request.extract(FileName, Cache);
                else
                    ExtractSamples(FileName, Cache, extraction);
            }))
            Cache.clear();
        report.recordingTooLong = extraction == ExtractionResult::tooLong;
        // The library keeps its error per thread, and the open was the
        // extraction's last call when it failed.
        if (Cache.empty() && !report.recordingTooLong && BassErrorGetCode != nullptr)
            report.bassError = BassErrorGetCode();
        // A file that yields no samples is not written to: its tag would
        // only carry an empty frame, and a file of a tagged type that is
        // not audio at all would get a tag put in front of it.
        if (!Cache.empty()) {
            report.origin = SampleOrigin::extraction;
            auto& why = report.errors.tagWrite;
            if (Options.StoreInTag && takesSamplesInTag(FileName) && !steps->tagWritable())
                why = steps->tagNotWritableReason();
            else if (Options.StoreInTag && takesSamplesInTag(FileName))
                guarded(SampleStep::tagWrite, report.ms.tagWrite, why,
                        [&] { report.tagWritten = steps->writeTag(Cache, why); });
            report.tagSaveResult = steps->tagSaveResult();
        }
    }
    if (Cache.empty()) {
        report.failure = !BassLoaded               ? ravlo::RenderFailure::noAudioLibrary
                         : report.recordingTooLong ? ravlo::RenderFailure::recordingTooLong
                                                   : ravlo::RenderFailure::decodeFailed;
        return report;
    }
    if (Options.StoreInThumbDatabase && !(Request.skipDatabaseWhenTagWritten && report.tagWritten))
        guarded(
            SampleStep::databaseWrite, report.ms.databaseWrite, report.errors.databaseWrite, [&] {
                report.databaseWritten = steps->writeDatabase(Cache, report.errors.databaseWrite);
            });
    return report;
}

} // namespace ravlo::detail
