/*
 * Shortens numbers to whole values or to significant digits, the latter by scaling with a power of
 * ten.
 */
#include <plotix_util/Rounding.h>

#include <cmath>

namespace plotix_util {

double RoundHalfAwayFromZero(double x) { return std::round(x); }

double RoundToSignificantDigits(double x, int n)
{
    if (x == 0 || n < 1 || n > 15) return x;
    // For 1234.5 and n = 2, b is 0.01: 12.345 rounds to 12, giving 1200.
    const double b = std::pow(10.0, n - 1 - std::floor(std::log10(std::fabs(x))));
    return RoundHalfAwayFromZero(x * b) / b;
}

double TruncateToSignificantDigits(double x, int n)
{
    if (x == 0 || n < 1 || n > 15) return x;
    const double b = std::pow(10.0, n - 1 - std::floor(std::log10(std::fabs(x))));
    return std::floor(x * b) / b;
}

}  // namespace plotix_util
