// Map services' short coordinate-system codes (CRS:84, EPSG:4326,
// AUTO2:42001,1,-100,45) turned into coordinate-system definitions of the
// coordinate-system library. Shared by the program and the downloader.
// Nothing is raised: a code that cannot be turned into a system gives null
// and a message meant for the user.
#pragma once

#include <commonlib/GString.h>
#include <crskernel/GCSDef.h>

#include <memory>

namespace corla {

// The system of a code "authority:code[,factor,lon0,lat0]"; null with the
// reason in error (cleared first) when there is none.
// How every message about a malformed code begins.
extern const char16_t kMalformedWmsCrs[];

std::unique_ptr<gcs::CSDef> ParseWmsCrs(const shr::GString& text, shr::GString& error);

// The three families; each gives a new system, or null and a reason.
std::unique_ptr<gcs::CSDef> CrsFromWmsCrsCode(unsigned code, shr::GString& error);
std::unique_ptr<gcs::CSDef> CrsFromEpsgCode(unsigned code, shr::GString& error);
std::unique_ptr<gcs::CSDef> CrsFromAuto2Code(unsigned code, double factor, double lon0, double lat0,
                                             shr::GString& error);

}  // namespace corla
