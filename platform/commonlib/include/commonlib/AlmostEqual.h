// commonlib's near-equality test of doubles.
#pragma once

namespace shr {

// True when a and b are equal or lie at most maxUlps representable doubles
// apart (units in the last place); NaN is never equal, and the two zeros are.
bool AlmostEqual(double a, double b, int maxUlps);

}  // namespace shr
