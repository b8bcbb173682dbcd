// What the reader and the writer of reference files share: GDAL kept
// quiet, and the names of our own side files.
#pragma once

#include <cpl_error.h>

#include <string>

namespace gcs::detail {

// GDAL's messages go to our errors, not to the terminal.
struct QuietGdal {
    QuietGdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietGdal() { CPLPopErrorHandler(); }
};

// Our own reference files, in the order the reader tries them; each holds
// the system and the affine terms in the .aux.xml layout.
inline const char* const kOwnReferenceSuffixes[] = {".vtr", ".vtr2", ".rsf"};

}  // namespace gcs::detail
