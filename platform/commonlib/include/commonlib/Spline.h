// Smooth curves through control points: a cardinal spline that passes
// through every control point in order, open or closed, sampled at a
// requested number of points spread evenly over its parameter.
#pragma once

#include "Vec2d.h"

#include <cstdint>

namespace shr {

// Fills `samples` with `nSamples` points of the curve through the `nIn`
// control points. The tension in [0, 1] scales the tangents continuously:
// 0 gives the Catmull-Rom curve, 1 straight segments between the points.
// The first sample is the first control point; the last is the last
// control point of an open curve and the first again of a closed one.
// False (samples untouched) for null arrays, no samples, fewer than 2
// control points (3 when closed) or a tension outside [0, 1].
bool Spline(const Vec2d* in, std::uint64_t nIn, bool closed, Vec2d* samples, std::uint64_t nSamples, double tension);

}  // namespace shr
