/*
 * Solves small dense linear systems for several right-hand sides at once, either by Householder
 * reflections when there are at least as many rows as columns, or by elimination with row swaps
 * when the matrix is square. Both routines work on by-value copies of A and B, reduce A to upper
 * triangular form while applying the same steps to B, then substitute backwards into X. X is left
 * untouched when a size or pivot test refuses the system, but is already overwritten when the
 * final finiteness test fails.
 */
#include "LinearSolve.h"

#include <algorithm>
#include <cmath>

namespace gcs::detail {

namespace {
// How small a pivot may get, relative to the scale of the matrix, before
// the system counts as singular.
constexpr double kRankTolerance = 1e-9;
}  // namespace

bool LeastSquares(std::vector<double> A, int rows, int cols, std::vector<double> B, int nrhs, std::vector<double>& X)
{
    if (rows < cols || cols <= 0) return false;
    auto a = [&](int r, int c) -> double& { return A[static_cast<std::size_t>(r) * cols + c]; };
    auto b = [&](int r, int k) -> double& { return B[static_cast<std::size_t>(r) * nrhs + k]; };

    double maxNorm = 0.0;
    for (int c = 0; c < cols; ++c) {
        double s = 0.0;
        for (int r = 0; r < rows; ++r) s += a(r, c) * a(r, c);
        maxNorm = std::max(maxNorm, std::sqrt(s));
    }
    // std::max keeps the old value when compared with NaN, so a NaN column can pass here; it then
    // spreads into X and fails the last test.
    if (!(maxNorm > 0.0) || !std::isfinite(maxNorm)) return false;

    std::vector<double> v(rows);
    for (int k = 0; k < cols; ++k) {
        double norm = 0.0;
        for (int r = k; r < rows; ++r) norm += a(r, k) * a(r, k);
        norm = std::sqrt(norm);
        if (norm <= kRankTolerance * maxNorm) return false;
        // Taking the sign opposite to a(k, k) makes v[k] a sum of magnitudes, without
        // cancellation. Column (3, 4) has norm 5, so alpha = -5, v = (8, 4), vv = 80, d = 40, f =
        // 1, and the column becomes (-5, 0).
        const double alpha = a(k, k) > 0 ? -norm : norm;
        for (int r = k; r < rows; ++r) v[r] = a(r, k);
        v[k] -= alpha;
        double vv = 0.0;
        for (int r = k; r < rows; ++r) vv += v[r] * v[r];
        if (vv == 0.0) continue;
        // Reflect the remaining columns and the right-hand sides.
        for (int c = k; c < cols; ++c) {
            double d = 0.0;
            for (int r = k; r < rows; ++r) d += v[r] * a(r, c);
            const double f = 2.0 * d / vv;
            for (int r = k; r < rows; ++r) a(r, c) -= f * v[r];
        }
        for (int j = 0; j < nrhs; ++j) {
            double d = 0.0;
            for (int r = k; r < rows; ++r) d += v[r] * b(r, j);
            const double f = 2.0 * d / vv;
            for (int r = k; r < rows; ++r) b(r, j) -= f * v[r];
        }
    }
    X.assign(static_cast<std::size_t>(cols) * nrhs, 0.0);
    for (int j = 0; j < nrhs; ++j)
        for (int k = cols - 1; k >= 0; --k) {
            // Only the first cols rows of B are read; the rows below hold what the fit cannot
            // reach.
            double s = b(k, j);
            for (int c = k + 1; c < cols; ++c) s -= a(k, c) * X[static_cast<std::size_t>(c) * nrhs + j];
            X[static_cast<std::size_t>(k) * nrhs + j] = s / a(k, k);
        }
    return std::all_of(X.begin(), X.end(), [](double x) { return std::isfinite(x); });
}

bool SolveSquare(std::vector<double> A, int n, std::vector<double> B, int nrhs, std::vector<double>& X)
{
    if (n <= 0) return false;
    auto a = [&](int r, int c) -> double& { return A[static_cast<std::size_t>(r) * n + c]; };
    auto b = [&](int r, int k) -> double& { return B[static_cast<std::size_t>(r) * nrhs + k]; };
    double scale = 0.0;
    for (double x : A) scale = std::max(scale, std::fabs(x));
    if (!(scale > 0.0) || !std::isfinite(scale)) return false;

    for (int k = 0; k < n; ++k) {
        int pivot = k;
        // The largest entry as pivot keeps the factors f within 1 in size.
        for (int r = k + 1; r < n; ++r)
            if (std::fabs(a(r, k)) > std::fabs(a(pivot, k))) pivot = r;
        if (std::fabs(a(pivot, k)) <= kRankTolerance * scale) return false;
        if (pivot != k) {
            for (int c = 0; c < n; ++c) std::swap(a(k, c), a(pivot, c));
            for (int j = 0; j < nrhs; ++j) std::swap(b(k, j), b(pivot, j));
        }
        for (int r = k + 1; r < n; ++r) {
            // Taken before the inner loop, which overwrites a(r, k). With pivot row (4, 6) and row
            // (2, 1), f = 0.5 and the row becomes (0, -2).
            const double f = a(r, k) / a(k, k);
            if (f == 0.0) continue;
            for (int c = k; c < n; ++c) a(r, c) -= f * a(k, c);
            for (int j = 0; j < nrhs; ++j) b(r, j) -= f * b(k, j);
        }
    }
    X.assign(static_cast<std::size_t>(n) * nrhs, 0.0);
    for (int j = 0; j < nrhs; ++j)
        for (int k = n - 1; k >= 0; --k) {
            double s = b(k, j);
            for (int c = k + 1; c < n; ++c) s -= a(k, c) * X[static_cast<std::size_t>(c) * nrhs + j];
            X[static_cast<std::size_t>(k) * nrhs + j] = s / a(k, k);
        }
    return std::all_of(X.begin(), X.end(), [](double x) { return std::isfinite(x); });
}

}  // namespace gcs::detail
