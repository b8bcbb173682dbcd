/*
 * Rounds an integer to the nearest multiple of another, halves away from zero, in long long so
 * that INT_MIN has an absolute value.
 */
#include <commonlib/ToNearest.h>

#include <climits>
#include <cstdlib>

namespace shr {

int ToNearest(int value, int multiple)
{
    if (multiple == 0) return value;
    const long long m = std::llabs(static_cast<long long>(multiple));
    const long long v = value;
    long long q = v / m;  // truncated towards zero
    const long long r = v % m;
    // -8 to 5: q = -1, r = -3, 6 >= 5, so q = -2 and the result is -10.
    if (2 * std::llabs(r) >= m) q += v < 0 ? -1 : 1;
    const long long result = q * m;
    if (result > INT_MAX) return INT_MAX;
    if (result < INT_MIN) return INT_MIN;
    return static_cast<int>(result);
}

}  // namespace shr
