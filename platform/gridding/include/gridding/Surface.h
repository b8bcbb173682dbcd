// The gridding methods of our own: minimum curvature (continuous-curvature
// splines in tension, solved on a coarse-to-fine series of lattices) and
// radial basis functions. Both fill the nodes of a regular lattice from
// scattered points given in the lattice's own frame.
#pragma once

#include <latticelib/Lattice.h>

#include <functional>
#include <string>
#include <vector>

namespace plotix {

// A regular lattice of nodes: column c sits at x0 + c*dx, row r at
// y0 + r*dy; nodes row by row from row 0.
struct NodeLattice {
    int cols = 0, rows = 0;
    double x0 = 0, y0 = 0, dx = 1, dy = 1;
};

// Hears the fraction done; false stops the run.
using GridProgress = std::function<bool(double)>;

// The reason that a run stopped by its progress gives.
inline constexpr const char* kGriddingCancelled = "Gridding was cancelled.";

struct SurfaceOptions {
    double maxResidual = 50.0;    // a level ends once no node changes more in a sweep
    int maxIteration = 100000;    // sweeps at most, on each level
    double relaxation = 1.0;      // over-relaxation factor of the sweeps
    double internalTension = 0.0; // 0: minimum curvature, 1: harmonic (no overshoot)
    double boundaryTension = 0.0; // 0: no curvature across the edges, 1: no slope
};

// Minimum curvature: the surface through the points that solves
// (1 - T) del4 z - T del2 z = 0 elsewhere, with the edge conditions of the
// boundary tension. Each point constrains its nearest node by a
// second-order expansion about that node; of several points nearest one
// node the closest counts. A least-squares plane is taken out first and
// added back at the end. False with the reason, also when cancelled.
bool MinimumCurvature(const grd::CData& points, const NodeLattice& lattice, const SurfaceOptions& options,
                      std::vector<double>& nodes, std::string& error, const GridProgress& progress = {});

// Radial basis kernels by the dialog's list data.
enum RadialBasisKernel : int {
    RBF_INVERSE_MULTIQUADRIC = 0, // 1 / sqrt(h^2 + R2)
    RBF_MULTILOG = 1,             // log(h^2 + R2)
    RBF_MULTIQUADRIC = 2,         // sqrt(h^2 + R2)
    RBF_NATURAL_CUBIC_SPLINE = 3, // (h^2 + R2)^(3/2)
    RBF_THIN_PLATE_SPLINE = 5,    // (h^2 + R2) log(h^2 + R2)
};

// The most points that radial basis functions take (one dense system).
inline constexpr std::size_t kMaxRadialBasisPoints = 4000;

// The exact interpolant sum(a_i B(|p - p_i|)) + b0 + b1 x + b2 y through
// the points, with the side conditions that make the linear part unique,
// evaluated at `where` (x, y pairs). False with the reason for an unknown
// kernel, too many points or a system that has no solution (points that
// coincide, for example).
bool RadialBasis(const grd::CData& points, int kernel, double r2, const std::vector<double>& where,
                 std::vector<double>& values, std::string& error, const GridProgress& progress = {});

}  // namespace plotix
