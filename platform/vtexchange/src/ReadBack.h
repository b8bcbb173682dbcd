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

// What a GPX file holds, counted as CountGpxFeatures reads it: its
// waypoints, its lines (routes and tracks), the points of its lines, and
// the fields of its extensions (the elements of one name once).
struct GpxContents {
    std::size_t waypoints = 0, lines = 0, points = 0, fields = 0;
};
bool CountGpxContents(const std::string& path, GpxContents& contents, std::string& why);

}  // namespace vtio::detail
