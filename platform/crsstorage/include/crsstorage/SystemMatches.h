// The EPSG systems that PROJ finds equal to a system. PROJ's own match
// objects are asked for their code alone: asking one of them for parts of
// its definition (its datum's code) can end the process inside PROJ, so
// callers read the system they want anew from its code.
#pragma once

#include <vector>

class OGRSpatialReference;

namespace gcs {

struct EpsgMatch {
    int code = 0;
    int confidence = 0;  // PROJ's, in percent
};

// The EPSG systems of at least that confidence, best first; none when the
// identification fails.
std::vector<EpsgMatch> FindEpsgMatches(const OGRSpatialReference& srs, int minConfidence);

}  // namespace gcs
