// Perimeter, signed area and covered area of polygons of one or more
// rings. A ring is closed implicitly: its last point joins its first (a
// repeated first point adds nothing).
#pragma once

#include <commonlib/Vec2d.h>

#include <vector>

namespace geom {

// Sum of the edge lengths of the ring; 0 for fewer than two points.
double PolygonPerimeter(const shr::Vec2d* pts, int n);
// Sum over the rings, stored one after the other with their point counts
// (the caller holds as many points as the sizes add up to).
double PolygonPerimeter(const shr::Vec2d* pts, const int* partSizes, int nParts);

// Signed area: positive when the ring runs counter-clockwise with y up.
double PolygonArea(const shr::Vec2d* pts, int n);
// Sum of the rings' signed areas (which tells the polygon's direction, not
// the area its rings cover).
double PolygonArea(const shr::Vec2d* pts, const int* partSizes, int nParts);

// For each of the nParts rings (stored as for PolygonArea), how many of the
// other rings hold it: 0 for an outer ring, 1 for a lake in it, 2 for an
// island in the lake. A ring whose every vertex and edge middle lies on
// another ring counts as held by the earlier of the two. A ring of no
// points has depth 0.
std::vector<int> RingDepths(const shr::Vec2d* pts, const int* partSizes, int nParts);
// The area that rings of the given depths cover: the size of each ring's
// area (any unit, either sign) added at an even depth and taken away at an
// odd one, whatever direction the ring runs in.
double CoveredArea(const std::vector<int>& depths, const double* ringAreas);
// The area that the rings cover in the plane: a ring inside another takes
// its area away, a ring outside the others adds it. Never negative for
// rings that do not cross one another.
double PolygonCoveredArea(const shr::Vec2d* pts, const int* partSizes, int nParts);

}  // namespace geom
