// Perimeter and signed area of polygons of one or more rings. A ring is
// closed implicitly: its last point joins its first (a repeated first point
// adds nothing).
#pragma once

#include <commonlib/Vec2d.h>

namespace geom {

// Sum of the edge lengths of the ring; 0 for fewer than two points.
double PolygonPerimeter(const shr::Vec2d* pts, int n);
// Sum over the rings, stored one after the other with their point counts
// (the caller holds as many points as the sizes add up to).
double PolygonPerimeter(const shr::Vec2d* pts, const int* partSizes, int nParts);

// Signed area: positive when the ring runs counter-clockwise with y up.
double PolygonArea(const shr::Vec2d* pts, int n);
// Sum of the rings' signed areas.
double PolygonArea(const shr::Vec2d* pts, const int* partSizes, int nParts);

}  // namespace geom
