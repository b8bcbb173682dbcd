// commonlib's rounding to the nearest multiple.
#pragma once

namespace shr {

// The multiple of `multiple` nearest to value; a value halfway between two
// multiples goes away from zero (so the grid is the same for a negative
// multiple). A multiple of 0 leaves the value as it is. A result beyond the
// int range is held at its end.
int ToNearest(int value, int multiple);

}  // namespace shr
