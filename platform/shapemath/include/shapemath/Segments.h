// Segment intersection and polyline length.
#pragma once

#include <commonlib/Vec2d.h>

namespace geom {

// True when the closed segments a0-a1 and b0-b1 share at least one point:
// a proper crossing, an end touching the other segment, or a collinear
// overlap. A segment of zero length is a point.
bool SegmentsIntersect(const shr::Vec2d& a0, const shr::Vec2d& a1, const shr::Vec2d& b0, const shr::Vec2d& b1);

// Sum of the lengths of the n - 1 segments; 0 for fewer than two points.
double PolylineLength(const shr::Vec2d* pts, int n);

}  // namespace geom
