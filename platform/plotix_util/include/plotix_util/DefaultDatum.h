// The program's default datum (WGS 84) for definitions that come without one.
#pragma once

#include <crskernel/GCSDef.h>

namespace plotix_util {

// Gives a definition without a datum (one that cannot be converted to
// WGS 84) the default datum; a definition with a datum keeps it.
void InitDefaultDatum(gcs::GCSDef& def);

}  // namespace plotix_util
