// Gridding scattered points into a regular grid file, and the options the
// Grid Data dialog gathers for it.
#pragma once

#include <gridding/GridOptions.h>

#include <latticelib/Lattice.h>

#include <functional>
#include <string>

namespace plotix {

// Follows the points as the Grid Data dialog does at every refresh: the
// limits become the points' extremes, the search ranges their diagonal (3
// significant digits) and the R2 factor diagonal^2 / (25 n) (2 digits).
// Nothing changes for no points.
void FitOptionsToPoints(const grd::CData& data, GriddingOptions& options);

// The value of grid nodes that no point reaches.
inline constexpr double kGridBlank = 1.70141e38;

// Reads a data file of "x,y,z" lines (the first three columns of each line).
// Lines that do not hold three numbers are skipped, or, when `strict`, end
// the reading with the reason naming the line. False with the reason.
bool ReadGridDataFile(const std::string& path, grd::CData& data, std::string& error, bool strict = false);

// The files a grid is written as: the binary grid file (format "rgrd7b")
// or a Float32 GeoTIFF with the blanked nodes as its nodata value.
enum class GridFileFormat { Binary, GeoTiff };

// Grids the points by the options' method and writes the grid to `output`
// in the format asked: inverse distance, nearest
// neighbour and triangulation through GDAL, minimum curvature and radial
// basis functions by our own code (gridding/Surface.h). The anisotropy ratio
// and angle of the method's options turn and stretch the coordinates first.
// False with the reason for options that make no grid. The progress, when
// given, hears the fraction done and stops the run by returning false.
bool GridPoints(const grd::CData& data, const GriddingOptions& options, const std::string& output,
                std::string& error, const std::function<bool(double)>& progress = {},
                GridFileFormat format = GridFileFormat::Binary);

}  // namespace plotix
