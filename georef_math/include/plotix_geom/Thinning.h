// Point routines that thin point sequences.
#pragma once

#include <plotix_geom/DPoint2.h>

#include <vector>

// Appends to `out` the points of [begin, end) that a line within
// `tolerance` of every point needs: the first and the last point, and
// between them the point farthest from the line through its neighbours
// kept so far, where farther than the tolerance. When the ends lie within
// the tolerance of each other (a closed ring) the distance from the start
// decides instead. The first of equally far points is kept. Fewer than two
// points are copied unchanged. A tolerance below 0 or not a number is an
// internal error.
void ReducePoints(const DPoint2* begin, const DPoint2* end, std::vector<DPoint2>& out, double tolerance);
