// The options of a gridding run: what the Grid Data dialog gathers and its
// option sections edit, and what the gridder reads.
#pragma once

namespace plotix {

// Gridding methods, in the order of the dialog's method box.
enum GridMethod : int {
    GM_INVERSE_DISTANCE = 0,
    GM_MINIMUM_CURVATURE = 1,
    GM_NEAREST_NEIGHBOR = 2,
    GM_RADIAL_BASIS = 3,
    GM_TRIANGULATION = 4,
};

// What the Grid Data dialog hands to the gridding: the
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

}  // namespace plotix
