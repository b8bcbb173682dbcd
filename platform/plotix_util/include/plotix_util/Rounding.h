// Rounding to significant digits, shared by the program's number displays
// and the gridding engine.
#pragma once

namespace plotix_util {

// Half away from zero.
double RoundHalfAwayFromZero(double x);
// x unchanged when 0 or when n lies outside 1 to 15.
double RoundToSignificantDigits(double x, int n);
double TruncateToSignificantDigits(double x, int n);

}  // namespace plotix_util
