// Small dense solvers for the warp fits.
#pragma once

#include <vector>

namespace gcs::detail {

// Least-squares solution of A x = b for each of nrhs right-hand sides
// (Householder QR). A is rows x cols, row-major; B is rows x nrhs,
// row-major; X receives cols x nrhs. False when A is rank deficient (a
// diagonal element of R is tiny against the largest column norm).
bool LeastSquares(std::vector<double> A, int rows, int cols, std::vector<double> B, int nrhs, std::vector<double>& X);

// Solves the square system A x = B (Gaussian elimination with partial
// pivoting). False when a pivot is tiny against the largest element.
bool SolveSquare(std::vector<double> A, int n, std::vector<double> B, int nrhs, std::vector<double>& X);

}  // namespace gcs::detail
