// Gridding scattered points into a regular grid file, and the options the
// Grid Data dialog gathers for it.
#pragma once

#include <latticelib/Lattice.h>

#include <string>

namespace plotix {

// Gridding methods, in the order of the dialog's method box.
enum GridMethod : int {
    GM_INVERSE_DISTANCE = 0,
    GM_MINIMUM_CURVATURE = 1,
    GM_NEAREST_NEIGHBOR = 2,
    GM_RADIAL_BASIS = 3,
    GM_TRIANGULATION = 4,
};

// What the Grid Data dialog hands to the gridding: the output file, the
// method, the node geometry (limits are the outer node positions) and the
// method options.
struct GriddingOptions {
    int method = GM_NEAREST_NEIGHBOR;
    double xMin = 0, xMax = 100, yMin = 0, yMax = 100;
    int rows = 100, cols = 100;
    unsigned exportUnits = 0;
    double anisotropyRatio = 1.0, anisotropyAngle = 0.0;
    double smoothing = 0.0, power = 2.0;
    double maxResidual = 50.0;
    int maxIteration = 100000;
    double relaxation = 1.0, internalTension = 0.0, boundaryTension = 0.0;
    double searchRange1 = 11.4, searchRange2 = 11.4, searchAngle = 0.0;
    int basisFunction = 0;
    double r2Factor = static_cast<double>(0.11f);
};

// Follows the points as the Grid Data dialog does at every refresh: the
// limits become the points' extremes, the search ranges their diagonal (3
// significant digits) and the R2 factor diagonal^2 / (25 n) (2 digits).
// Nothing changes for no points.
void FitOptionsToPoints(const grd::CData& data, GriddingOptions& options);

// The value of grid nodes that no point reaches.
inline constexpr double kGridBlank = 1.70141e38;

// Reads a data file of "x,y,z" lines (the first three columns of each line;
// lines that do not hold three numbers are skipped). False with the reason.
bool ReadGridDataFile(const std::string& path, grd::CData& data, std::string& error);

// Grids the points by the options' method and writes the grid to `output`
// as a binary grid file (format "rgrd7b"). Inverse distance, nearest
// neighbour and triangulation are supported; False with the reason for the
// others and for options that make no grid.
bool GridPoints(const grd::CData& data, const GriddingOptions& options, const std::string& output,
                std::string& error);

}  // namespace plotix
