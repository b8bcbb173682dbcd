// Read-backs of our own where GDAL's reader of a format has a limit that
// cannot be lifted (ReaderLimits.h lifts the others).
#pragma once

#include <cstddef>
#include <string>

namespace vtio::detail {

// The features of the GPX file at the path, as a reader gives them: its
// waypoints, routes, tracks, and the points of its routes and tracks, with
// any number of extension fields (GDAL's reader stops at 100 fields).
// False with the reason when the file cannot be read to its end.
bool CountGpxFeatures(const std::string& path, std::size_t& features, std::string& why);

}  // namespace vtio::detail
