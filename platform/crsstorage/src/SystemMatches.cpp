/*
 * Asks GDAL's FindMatches for registered systems like the given one and keeps the EPSG codes that
 * reach a minimum confidence, in GDAL's order.
 */
#include <crsstorage/SystemMatches.h>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <ogr_spatialref.h>

#include <cstdlib>

namespace gcs {

std::vector<EpsgMatch> FindEpsgMatches(const OGRSpatialReference& srs, int minConfidence)
{
    std::vector<EpsgMatch> found;
    int count = 0;
    int* confidence = nullptr;
    OGRSpatialReferenceH* matches = srs.FindMatches(nullptr, &count, &confidence);
    for (int i = 0; matches && confidence && i < count; ++i) {
        if (confidence[i] < minConfidence) continue;
        const auto* match = OGRSpatialReference::FromHandle(matches[i]);
        const char* authority = match ? match->GetAuthorityName(nullptr) : nullptr;
        const char* code = match ? match->GetAuthorityCode(nullptr) : nullptr;
        // atoi gives 0 for a code that does not start with digits, and the test below drops it.
        const int number = code ? std::atoi(code) : 0;
        if (authority && EQUAL(authority, "EPSG") && number > 0) found.push_back({number, confidence[i]});
    }
    // GDAL leaves both arrays to the caller, each with its own way of being freed.
    if (matches) OSRFreeSRSArray(matches);
    CPLFree(confidence);
    return found;
}

}  // namespace gcs
