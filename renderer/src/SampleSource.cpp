// The cache steps of every render: the audio file's own tag, then the
// folder's thumbnail database, then the decoder; what was decoded is
// stored back by the options.

#include "SampleSource.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/io/Files.h"
#include "platform/io/Streams.h"
#include "renderer/BASSSampler.h"
#include "tags/id3v2.h"
#include "thumbs/ThumbDatabase.h"

namespace ravlo::detail {
namespace {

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

void copyStream(TMemoryStream& stream, TSampleCache& cache) {
    cache.resize(static_cast<std::size_t>(stream.GetSize()));
    if (!cache.empty())
        std::memcpy(cache.data(), stream.GetMemory(), cache.size());
}

// One render's working objects and its choice of database file.
class CacheSteps {
public:
    CacheSteps(const std::string& fileName, const TSamplePictureOptions& options)
        : fileName_(fileName), options_(options) {}

    void readTag(TSampleCache& cache) {
        tag_.LoadFromFile(fileName_, 0);
        ReadSampleCache(tag_, cache);
    }

    void readDatabase(TSampleCache& cache) {
        if (!database().LoadFromFile(databaseFile()))
            return;
        TMemoryStream stream;
        std::int64_t userValue1 = 0;
        std::int64_t userValue2 = 0;
        std::string frameId;
        if (db_->ReadEntry(fileName_, stream, userValue1, userValue2, frameId) &&
            frameId == SampleCacheFrameID)
            copyStream(stream, cache);
    }

    // True when the tag was saved with a success code.
    bool writeTag(const TSampleCache& cache) {
        if (!WriteSampleCache(tag_, cache, true))
            return false;
        return idSucceeded(tag_.SaveToFile(fileName_, idKeepVersion, idKeepRevision, idKeepOffset));
    }

    bool writeDatabase(const TSampleCache& cache) {
        TThumbDatabase& db = database();
        const std::string file = databaseFile();
        db.LoadFromFile(file);
        TMemoryStream stream;
        stream.WriteBuffer(cache.data(), static_cast<std::int64_t>(cache.size()));
        db.AddEntry(fileName_, stream, -1, -1, SampleCacheFrameID, TThumbDatabase::tdCompressed,
                    TThumbDatabase::tdWhenSizeChanged);
        return db.EntryCount > 0 && db.SaveToFile(file);
    }

private:
    TThumbDatabase& database() {
        if (!db_)
            db_ = std::make_unique<TThumbDatabase>();
        return *db_;
    }

    // The named database file when it exists, else the one in the audio
    // file's folder.
    std::string databaseFile() const {
        if (!options_.ThumbDatabaseFile.empty() && ravlo::io::FileExists(options_.ThumbDatabaseFile))
            return options_.ThumbDatabaseFile;
        return ravlo::io::ExtractFilePath(fileName_) + ravlo::kThumbDatabaseFileName;
    }

    const std::string& fileName_;
    const TSamplePictureOptions& options_;
    Tid3v2tag tag_;
    std::unique_ptr<TThumbDatabase> db_;
};

} // namespace

SampleSourceReport ObtainSamples(const std::string& FileName, const TSamplePictureOptions& Options,
                                 TSampleCache& Cache, const SampleRequest& Request) {
    SampleSourceReport report;
    Cache.clear();
    try {
        CacheSteps steps(FileName, Options);
        {
            StepTimer timer(report.ms.tagRead);
            steps.readTag(Cache);
        }
        if (!Cache.empty())
            report.origin = SampleOrigin::tag;
        if (Cache.empty() && Options.UseThumbDatabase) {
            StepTimer timer(report.ms.databaseRead);
            steps.readDatabase(Cache);
            if (!Cache.empty())
                report.origin = SampleOrigin::thumbDatabase;
        }
        if (Cache.empty() && BassLoaded) {
            {
                StepTimer timer(report.ms.extraction);
                if (Request.extract)
                    Request.extract(FileName, Cache);
                else
                    ExtractSamples(FileName, Cache);
            }
            // A file that yields no samples is not written to: its tag would
            // only carry an empty frame, and a file of a tagged type that is
            // not audio at all would get a tag put in front of it.
            if (!Cache.empty()) {
                report.origin = SampleOrigin::extraction;
                if (Options.StoreInTag && takesSamplesInTag(FileName)) {
                    StepTimer timer(report.ms.tagWrite);
                    report.tagWritten = steps.writeTag(Cache);
                }
            }
        }
        if (Cache.empty())
            return report;
        if (Options.StoreInThumbDatabase &&
            !(Request.skipDatabaseWhenTagWritten && report.tagWritten)) {
            StepTimer timer(report.ms.databaseWrite);
            report.databaseWritten = steps.writeDatabase(Cache);
        }
    } catch (...) {
        // A failing cache or decoder costs only what it would have given:
        // Cache keeps what was obtained before.
    }
    return report;
}

} // namespace ravlo::detail
