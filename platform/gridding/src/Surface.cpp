/*
 * Computes node values from scattered points in two independent ways. MinimumCurvature removes a
 * fitted plane, relaxes the remainder on a series of Level lattices from coarse to fine, each
 * later one starting from the surface before it, and adds the plane back on the finest. Within a
 * level, points must be assigned before the first Sweep, and each sweep renews the outside nodes
 * before it visits the inner ones. RadialBasis instead builds one dense linear system from Kernel,
 * lets Solve find the weights and sums the kernels at each requested place.
 */
#include <gridding/Surface.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>

namespace plotix {

namespace {

// z = c[0] + c[1] (x - mx) + c[2] (y - my) fitted by least squares; a
// constant when the points do not span a plane.
struct Plane {
    double mx = 0, my = 0, c[3] = {0, 0, 0};
    double At(double x, double y) const { return c[0] + c[1] * (x - mx) + c[2] * (y - my); }
};

// Centring on the means makes the constant term the mean of z and leaves a 2 by 2 system for the
// slopes. For z = 2x + 3y at the corners of the unit square, sxx = syy = 1, sxy = 0, sxz = 2 and
// syz = 3, so the slopes come out as 2 and 3.
Plane FitPlane(const grd::CData& points)
{
    Plane p;
    const double n = static_cast<double>(points.size());
    double mz = 0;
    for (const grd::CDatum& d : points.vec()) p.mx += d.x / n, p.my += d.y / n, mz += d.z / n;
    double sxx = 0, sxy = 0, syy = 0, sxz = 0, syz = 0;
    for (const grd::CDatum& d : points.vec()) {
        const double u = d.x - p.mx, v = d.y - p.my, w = d.z - mz;
        sxx += u * u, sxy += u * v, syy += v * v, sxz += u * w, syz += v * w;
    }
    p.c[0] = mz;
    const double det = sxx * syy - sxy * sxy;
    // Measured against sxx * syy, the test does not depend on the units; points on one line fail
    // it and keep zero slopes.
    if (points.size() >= 3 && std::fabs(det) > 1e-12 * (sxx * syy) && det != 0.0) {
        p.c[1] = (sxz * syy - syz * sxy) / det;
        p.c[2] = (syz * sxx - sxz * sxy) / det;
    }
    return p;
}

// One level of the coarse-to-fine series: the nodes of every `stride`-th
// lattice node, with two rings of outside nodes that carry the edge
// conditions.
class Level {
public:
    // The stride must divide the column and row intervals so that the last coarse node lies on the
    // far edge: 101 columns at stride 10 give 11 nodes. Values start at zero, which on the
    // coarsest level means the fitted plane itself.
    Level(const NodeLattice& fine, int stride)
        : m_nx((fine.cols - 1) / stride + 1), m_ny((fine.rows - 1) / stride + 1), m_w(m_nx + 4),
          m_z(static_cast<std::size_t>(m_w) * (m_ny + 4), 0.0), m_data(m_z.size(), kFree),
          m_hx(fine.dx * stride), m_hy(fine.dy * stride), m_x0(fine.x0), m_y0(fine.y0)
    {
    }

    int Cols() const { return m_nx; }
    int Rows() const { return m_ny; }
    double& Z(int i, int j) { return m_z[Index(i, j)]; }
    double Z(int i, int j) const { return m_z[Index(i, j)]; }

    // Each point constrains its nearest node when it lies within half a
    // spacing of it; the closest point of a node counts.
    void AssignPoints(const grd::CData& points, const std::vector<double>& residuals)
    {
        std::vector<double> best(m_z.size(), HUGE_VAL);
        for (std::size_t k = 0; k < points.size(); ++k) {
            const double u = (points[k].x - m_x0) / m_hx, v = (points[k].y - m_y0) / m_hy;
            const double i = std::round(u), j = std::round(v);
            // Rounding admits points less than half a spacing outside the lattice; those further
            // out have no effect on this level.
            if (!(i >= 0 && i < m_nx && j >= 0 && j < m_ny)) continue;
            const double du = u - i, dv = v - j;
            const std::size_t at = Index(static_cast<int>(i), static_cast<int>(j));
            const double d2 = du * du + dv * dv;
            // On a tie the earlier point stays. A replaced constraint remains in m_constraints,
            // but m_data no longer refers to it.
            if (d2 >= best[at]) continue;
            best[at] = d2;
            m_data[at] = static_cast<std::int64_t>(m_constraints.size());
            m_constraints.push_back({du, dv, residuals[k]});
        }
    }

    // Starts from the coarser level's surface: its nodes are nodes of this
    // one; those between them are interpolated bilinearly.
    void StartFrom(const Level& coarse, int factor)
    {
        for (int j = 0; j < m_ny; ++j)
            for (int i = 0; i < m_nx; ++i) {
                // With factor 5, node 7 lies between coarse nodes 1 and 2 at fu = 0.4. On the far
                // edge the fraction is 0, and the clamped neighbour index only keeps the read
                // inside the lattice.
                const int ci = std::min(i / factor, coarse.m_nx - 1), cj = std::min(j / factor, coarse.m_ny - 1);
                const int ci1 = std::min(ci + 1, coarse.m_nx - 1), cj1 = std::min(cj + 1, coarse.m_ny - 1);
                const double fu = double(i - ci * factor) / factor, fv = double(j - cj * factor) / factor;
                Z(i, j) = (1 - fu) * (1 - fv) * coarse.Z(ci, cj) + fu * (1 - fv) * coarse.Z(ci1, cj) +
                          (1 - fu) * fv * coarse.Z(ci, cj1) + fu * fv * coarse.Z(ci1, cj1);
            }
    }

    // One Gauss-Seidel sweep with over-relaxation: the largest change.
    Level(const Level&) = default;
    Level& operator=(const Level&) = default;

    // Updates in place, so a node sees the new values of nodes visited before it in the same
    // sweep. MinimumCurvature judges by the returned change whether to stop or restart.
    double Sweep(const SurfaceOptions& o)
    {
        SetOutsideNodes(o.boundaryTension);
        const double t = o.internalTension;
        // In units of the X spacing: a = 1/hx^2, b = 1/hy^2.
        const double e = m_hx / m_hy, a = 1.0, b = e * e;
        // The weight of the node itself in the difference equation. Equal spacings give 20 without
        // tension, and 4 at full tension, where the target is the mean of the four neighbours.
        const double c4 = (1 - t), cc = c4 * (6 * a * a + 6 * b * b + 8 * a * b) + t * (2 * a + 2 * b);
        const long w = m_w;
        double largest = 0;
        for (int j = 0; j < m_ny; ++j)
            for (int i = 0; i < m_nx; ++i) {
                const std::size_t at = Index(i, j);
                const double* z = &m_z[at];
                double target;
                if (m_data[at] != kFree) {
                    const Constraint& k = m_constraints[static_cast<std::size_t>(m_data[at])];
                    // Solves the point's expansion for the node: its value less the offsets times
                    // the central-difference slopes. A point of 10 at du = 0.3, dv = 0 between
                    // neighbours 8 and 12 asks for 10 - 0.3 * 2 = 9.4. The target depends on the
                    // neighbours, so held nodes also move from sweep to sweep.
                    target = k.z - k.du * (z[1] - z[-1]) / 2 - k.dv * (z[w] - z[-w]) / 2;
                } else {
                    const double ew = z[1] + z[-1], ns = z[w] + z[-w];
                    const double rest = c4 * (a * a * (z[2] + z[-2]) - 4 * a * a * ew + b * b * (z[2 * w] + z[-2 * w]) -
                                              4 * b * b * ns + 2 * a * b * (z[w + 1] + z[w - 1] + z[-w + 1] + z[-w - 1]) -
                                              4 * a * b * (ew + ns)) -
                                        t * (a * ew + b * ns);
                    target = -rest / cc;
                }
                // Nodes held by a point take their value; the others relax.
                const double change = (m_data[at] != kFree ? 1.0 : o.relaxation) * (target - m_z[at]);
                m_z[at] += change;
                largest = std::max(largest, std::fabs(change));
            }
        return largest;
    }

private:
    struct Constraint {
        double du, dv, z;
    };
    static constexpr std::int64_t kFree = -1;

    // Shifts by the two outside rings: valid for i from -2 to m_nx + 1 and j from -2 to m_ny + 1.
    // Neighbours in Y are m_w elements apart, which Sweep's pointer steps rely on.
    std::size_t Index(int i, int j) const { return static_cast<std::size_t>(j + 2) * m_w + (i + 2); }

    // The outside nodes: along each edge the one beyond gives
    // (1 - Tb) d2z/dn2 + Tb dz/dn = 0, the corners no twist, and the second
    // one beyond no change of the Laplacian across the edge.
    void SetOutsideNodes(double tb)
    {
        const double a = 1 - tb, b = tb / 2;
        // Takes outer - 2 edge + inner and (outer - inner) / 2 as the derivatives and solves for
        // the outer node. Edge 5 and inner 3 give 7 at tension 0, a straight continuation, and 3
        // at tension 1, a mirror image. The divisor is 1 - tb / 2, so at least 0.5.
        auto beyond = [&](double edge, double inner) { return (2 * a * edge + (b - a) * inner) / (a + b); };
        const int nx = m_nx, ny = m_ny;
        for (int j = 0; j < ny; ++j) {
            Z(-1, j) = beyond(Z(0, j), Z(std::min(1, nx - 1), j));
            Z(nx, j) = beyond(Z(nx - 1, j), Z(std::max(nx - 2, 0), j));
        }
        for (int i = 0; i < nx; ++i) {
            Z(i, -1) = beyond(Z(i, 0), Z(i, std::min(1, ny - 1)));
            Z(i, ny) = beyond(Z(i, ny - 1), Z(i, std::max(ny - 2, 0)));
        }
        // The corners combine first-ring nodes, so they come after both edge loops; lapX and lapY
        // below read them.
        Z(-1, -1) = Z(1, -1) + Z(-1, 1) - Z(1, 1);
        Z(nx, -1) = Z(nx - 2, -1) + Z(nx, 1) - Z(nx - 2, 1);
        Z(-1, ny) = Z(1, ny) + Z(-1, ny - 2) - Z(1, ny - 2);
        Z(nx, ny) = Z(nx - 2, ny) + Z(nx, ny - 2) - Z(nx - 2, ny - 2);
        const double exy = (m_hx * m_hx) / (m_hy * m_hy), eyx = 1 / exy;
        auto lapY = [&](int i, int j) { return Z(i, j + 1) - 2 * Z(i, j) + Z(i, j - 1); };
        auto lapX = [&](int i, int j) { return Z(i + 1, j) - 2 * Z(i, j) + Z(i - 1, j); };
        for (int j = 0; j < ny; ++j) {
            // Setting the Laplacians one node inside and one node outside the edge equal cancels
            // the edge value and leaves Z(-2, j); exy brings the Y differences to X units.
            Z(-2, j) = Z(2, j) - 2 * Z(1, j) + 2 * Z(-1, j) + exy * (lapY(1, j) - lapY(-1, j));
            Z(nx + 1, j) = Z(nx - 3, j) - 2 * Z(nx - 2, j) + 2 * Z(nx, j) + exy * (lapY(nx - 2, j) - lapY(nx, j));
        }
        for (int i = 0; i < nx; ++i) {
            Z(i, -2) = Z(i, 2) - 2 * Z(i, 1) + 2 * Z(i, -1) + eyx * (lapX(i, 1) - lapX(i, -1));
            Z(i, ny + 1) = Z(i, ny - 3) - 2 * Z(i, ny - 2) + 2 * Z(i, ny) + eyx * (lapX(i, ny - 2) - lapX(i, ny));
        }
    }

    int m_nx, m_ny, m_w;
    std::vector<double> m_z;
    std::vector<std::int64_t> m_data;  // index of the node's constraint, or kFree
    std::vector<Constraint> m_constraints;
    double m_hx, m_hy, m_x0, m_y0;
};

// The strides of the levels, coarse to fine: products of the prime factors
// that the column and row intervals share, ending with 1.
std::vector<int> LevelStrides(int cols, int rows)
{
    // For 101 by 61 nodes the intervals 100 and 60 share 20 = 2 * 2 * 5, which gives the strides
    // 20, 4, 2, 1. Each divides the one before, so StartFrom gets a whole factor. Intervals
    // without a common factor leave the single level 1.
    int g = std::gcd(cols - 1, rows - 1);
    std::vector<int> factors;
    for (int p = 2; p * p <= g; ++p)
        while (g % p == 0) factors.push_back(p), g /= p;
    if (g > 1) factors.push_back(g);
    std::vector<int> strides{1};
    for (int f : factors) strides.push_back(strides.back() * f);
    std::reverse(strides.begin(), strides.end());
    // A level needs three nodes each way for its outside nodes.
    while (strides.size() > 1 &&
           ((cols - 1) / strides.front() + 1 < 3 || (rows - 1) / strides.front() + 1 < 3))
        strides.erase(strides.begin());
    return strides;
}

}  // namespace

bool MinimumCurvature(const grd::CData& points, const NodeLattice& lattice, const SurfaceOptions& o,
                      std::vector<double>& nodes, std::string& error, const GridProgress& progress)
{
    if (points.empty()) {
        error = "There are no points to grid.";
        return false;
    }
    if (lattice.cols < 3 || lattice.rows < 3) {
        error = "Minimum curvature needs at least 3 rows and 3 columns.";
        return false;
    }
    // Written as negated ranges so that NaN is refused too. Over-relaxation converges only for
    // factors between 0 and 2.
    if (!(o.relaxation > 0 && o.relaxation < 2) || !(o.internalTension >= 0 && o.internalTension <= 1) ||
        !(o.boundaryTension >= 0 && o.boundaryTension <= 1) || !(o.maxResidual > 0) || o.maxIteration < 1) {
        error = "The minimum curvature options are out of range.";
        return false;
    }
    const Plane plane = FitPlane(points);
    std::vector<double> residuals(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) residuals[k] = points[k].z - plane.At(points[k].x, points[k].y);

    const std::vector<int> strides = LevelStrides(lattice.cols, lattice.rows);
    std::unique_ptr<Level> previous;
    for (std::size_t l = 0; l < strides.size(); ++l) {
        auto level = std::make_unique<Level>(lattice, strides[l]);
        level->AssignPoints(points, residuals);
        if (previous) level->StartFrom(*previous, strides[l - 1] / strides[l]);
        // Over-relaxation may not settle on the edge conditions: a level whose
        // changes grow starts again from where it began, without it.
        const Level start = *level;
        // A fresh copy for each level, so a fallback to relaxation 1 does not carry over to the
        // next one.
        SurfaceOptions run = o;
        double first = -1;
        for (int it = 0; it < run.maxIteration; ++it) {
            const double change = level->Sweep(run);
            if (first < 0) first = change;
            // Growth is measured against the level's first change: after a first change of 2,
            // anything above 2000 that also exceeds maxResidual counts as divergence.
            if (!std::isfinite(change) || (change > 1e3 * first && change > run.maxResidual)) {
                if (run.relaxation == 1.0) {
                    error = "Minimum curvature does not settle on these points.";
                    return false;
                }
                *level = start;
                // The loop's increment turns -1 into 0, so the restarted level has its full number
                // of sweeps and records a new first change.
                run.relaxation = 1.0, first = -1, it = -1;
                continue;
            }
            // Running out of sweeps is no error; the surface reached so far is passed on.
            if (change <= run.maxResidual) break;
            if (progress && it % 64 == 63 &&
                !progress((l + double(it) / o.maxIteration) / static_cast<double>(strides.size()))) {
                error = kGriddingCancelled;
                return false;
            }
        }
        if (progress && !progress(double(l + 1) / static_cast<double>(strides.size()))) {
            error = kGriddingCancelled;
            return false;
        }
        previous = std::move(level);
    }
    // The last stride is 1, so previous now has exactly the nodes of the lattice.
    nodes.resize(static_cast<std::size_t>(lattice.cols) * lattice.rows);
    for (int j = 0; j < lattice.rows; ++j)
        for (int i = 0; i < lattice.cols; ++i)
            nodes[static_cast<std::size_t>(j) * lattice.cols + i] =
                previous->Z(i, j) + plane.At(lattice.x0 + i * lattice.dx, lattice.y0 + j * lattice.dy);
    return true;
}

namespace {

double Kernel(int kernel, double h2, double r2)
{
    const double s = h2 + r2;
    switch (kernel) {
    case RBF_INVERSE_MULTIQUADRIC: return 1 / std::sqrt(s);
    case RBF_MULTILOG: return std::log(s);
    case RBF_MULTIQUADRIC: return std::sqrt(s);
    case RBF_NATURAL_CUBIC_SPLINE: return s * std::sqrt(s);
    // At s = 0 the product would be 0 times minus infinity, which is NaN; the limit is 0.
    case RBF_THIN_PLATE_SPLINE: return s > 0 ? s * std::log(s) : 0.0;
    default: return NAN;
    }
}

// Solves a x = rhs in place (a: n x n, row by row) by elimination with
// partial pivoting; false for a singular matrix.
bool Solve(std::vector<double>& a, std::vector<double>& rhs, std::size_t n)
{
    double scale = 0;
    for (double v : a) scale = std::max(scale, std::fabs(v));
    // Pivots are judged relative to the largest entry. An infinite entry, such as 1 / sqrt(0) for
    // R2 = 0, makes tiny infinite, and the matrix counts as singular.
    const double tiny = scale * 1e-13;
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        // The row exchange is needed here: the system of RadialBasis has zeros on the diagonal of
        // its linear part.
        for (std::size_t r = k + 1; r < n; ++r)
            if (std::fabs(a[r * n + k]) > std::fabs(a[p * n + k])) p = r;
        if (!(std::fabs(a[p * n + k]) > tiny)) return false;
        if (p != k) {
            std::swap_ranges(a.begin() + static_cast<long>(k * n), a.begin() + static_cast<long>(k * n + n),
                             a.begin() + static_cast<long>(p * n));
            std::swap(rhs[k], rhs[p]);
        }
        const double* pivotRow = &a[k * n];
        for (std::size_t r = k + 1; r < n; ++r) {
            double* row = &a[r * n];
            const double f = row[k] / pivotRow[k];
            if (f == 0.0) continue;
            for (std::size_t c = k; c < n; ++c) row[c] -= f * pivotRow[c];
            rhs[r] -= f * rhs[k];
        }
    }
    for (std::size_t k = n; k-- > 0;) {
        double s = rhs[k];
        for (std::size_t c = k + 1; c < n; ++c) s -= a[k * n + c] * rhs[c];
        rhs[k] = s / a[k * n + k];
    }
    return true;
}

}  // namespace

bool RadialBasis(const grd::CData& points, int kernel, double r2, const std::vector<double>& where,
                 std::vector<double>& values, std::string& error, const GridProgress& progress)
{
    if (std::isnan(Kernel(kernel, 1.0, 1.0))) {
        error = "The radial basis function " + std::to_string(kernel) + " is not known.";
        return false;
    }
    if (!(r2 >= 0) || !std::isfinite(r2)) {
        error = "The R2 factor must be a positive number.";
        return false;
    }
    const std::size_t n = points.size();
    if (n == 0) {
        error = "There are no points to grid.";
        return false;
    }
    // The matrix has up to 4003 squared entries, about 128 MB, and the elimination time grows with
    // the cube of n.
    if (n > kMaxRadialBasisPoints) {
        error = "Radial basis functions grid at most " + std::to_string(kMaxRadialBasisPoints) + " points; there are " +
                std::to_string(n) + ".";
        return false;
    }
    // The linear part in coordinates about the points' centre, scaled to
    // their extent, keeps the system well balanced.
    double cx = 0, cy = 0;
    for (const grd::CDatum& d : points.vec()) cx += d.x / double(n), cy += d.y / double(n);
    double extent = 0;
    for (const grd::CDatum& d : points.vec()) extent = std::max({extent, std::fabs(d.x - cx), std::fabs(d.y - cy)});
    if (!(extent > 0)) extent = 1;

    // The linear part weighs as much as the kernels in the system.
    double pscale = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double ddx = points[i].x - cx, ddy = points[i].y - cy;
        pscale = std::max(pscale, std::fabs(Kernel(kernel, 4 * (ddx * ddx + ddy * ddy), r2)));
    }
    if (!(pscale > 0) || !std::isfinite(pscale)) pscale = 1;

    std::vector<double> coef;
    std::size_t terms = 0;
    // A plane when the points span one, else a constant.
    for (std::size_t poly : {std::size_t(3), std::size_t(1)}) {
        if (n < poly) continue;
        const std::size_t m = n + poly;
        // Built anew for each attempt because Solve overwrites both arrays. Points on one line
        // make the three linear columns dependent, so the first attempt fails and the constant is
        // tried.
        std::vector<double> a(m * m, 0.0);
        coef.assign(m, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                const double ddx = points[i].x - points[j].x, ddy = points[i].y - points[j].y;
                a[i * m + j] = Kernel(kernel, ddx * ddx + ddy * ddy, r2);
            }
            const double p[3] = {pscale, pscale * (points[i].x - cx) / extent, pscale * (points[i].y - cy) / extent};
            // The mirrored rows are the side conditions: the weights times each linear term sum to
            // the zero left in coef. A single point therefore gets weight 0 and its own z as a
            // constant surface.
            for (std::size_t q = 0; q < poly; ++q) a[i * m + n + q] = a[(n + q) * m + i] = p[q];
            coef[i] = points[i].z;
        }
        if (Solve(a, coef, m)) {
            terms = poly;
            break;
        }
    }
    if (terms == 0) {
        error = "The radial basis system has no solution: points may coincide.";
        return false;
    }
    const std::size_t count = where.size() / 2;
    values.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const double x = where[2 * k], y = where[2 * k + 1];
        // coef holds n kernel weights, then the constant and, with three terms, the two slopes;
        // pscale and extent must enter just as they did in the matrix.
        double v = pscale * coef[n];
        if (terms == 3) v += pscale * (coef[n + 1] * (x - cx) / extent + coef[n + 2] * (y - cy) / extent);
        for (std::size_t i = 0; i < n; ++i) {
            const double ddx = x - points[i].x, ddy = y - points[i].y;
            v += coef[i] * Kernel(kernel, ddx * ddx + ddy * ddy, r2);
        }
        values[k] = v;
        // Each value costs n kernel calls, so cancelling is offered every 4096 nodes; a cancelled
        // run leaves values partly filled.
        if (progress && k % 4096 == 4095 && !progress(double(k) / double(count))) {
            error = kGriddingCancelled;
            return false;
        }
    }
    return true;
}

}  // namespace plotix
