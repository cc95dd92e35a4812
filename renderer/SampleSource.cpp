/*
 * Fills Cache by decoding the file, through the request's own extractor if set, else
 * ExtractSamples, and reports how that ended.
 */
#include "renderer/SampleSource.h"

#include "renderer/BASSSampler.h"

namespace ravlo::detail {

SampleSourceReport ObtainSamples(const std::string& FileName,
                                 const TSamplePictureOptions& /*Options*/, TSampleCache& Cache,
                                 const SampleRequest& Request) {
    SampleSourceReport report;
    Cache.clear();
    // Applies to a caller's extractor too: Cache stays empty and the origin none.
    if (!BassLoaded) {
        return report;
    }
    try {
        if (Request.extract) {
            Request.extract(FileName, Cache);
        } else {
            ExtractSamples(FileName, Cache);
        }
    } catch (...) {
        // Extraction keeps what it wrote before the failure.
    }
    // Content decides, not success: a decode that threw after writing pairs still counts as
    // extraction.
    if (!Cache.empty()) {
        report.origin = SampleOrigin::extraction;
    }
    return report;
}

} // namespace ravlo::detail
