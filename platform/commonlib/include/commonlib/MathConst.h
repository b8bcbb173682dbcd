// Angle conversion constants of commonlib.
#pragma once

namespace shr {

constexpr double PI = 3.14159265358979323846;
constexpr double RAD_TO_DEG = 180.0 / PI;
constexpr double DEG_TO_RAD = PI / 180.0;

}  // namespace shr
