// Whether two coordinate systems are one: the same datum, projection, units
// and axes, whatever the names and however the definitions spell them.
#pragma once

#include <positionlib/CoordinateSystem.h>

namespace PositionLib {

// False when either system is not valid.
bool IsSameSystem(const CoordinateSystem& a, const CoordinateSystem& b);

}  // namespace PositionLib
