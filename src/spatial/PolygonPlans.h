// The geometry of the polygon set operations, apart from the document: which
// selected polygons are linked (same layer, grown bounds that overlap, then
// a shared border or an overlap), in which groups and order they are
// merged, and the clipper polygons of the results.
#pragma once

#include <plotix_geom/DPoint2.h>
#include <shapemath/GpcPolygon.h>

#include <mfc/Geometry.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CDrawPolygon;

namespace spatial {

// A selected polygon as the operations see it.
struct PolygonShape {
    std::vector<DPoint2> points;  // the rings one after the other (logical)
    std::vector<int> rings;       // the ring sizes; one ring of all points when empty
    int layer = 0;
    CRect bounds;  // logical bounds
};

PolygonShape ShapeOf(const CDrawPolygon& polygon);
// The full polygon: one contour per ring.
geom::GpcPolygon FullPolygon(const PolygonShape& shape);
// The rings (each closed on itself) of a clipper polygon's contours.
PolygonShape ShapeOf(const geom::GpcPolygon& polygon);
// The bounds grown on every side by a tenth of their own width and height
// (truncated to whole logical units), normalised.
CRect GrownBounds(const CRect& bounds);
// True when the two rectangles overlap in more than an edge.
bool RectsOverlap(const CRect& a, const CRect& b);
// The border test: an edge of a ring of `a` and an edge of a ring of `b`
// that are parallel and touch, every ring closed on itself.
bool SharesBorder(const PolygonShape& a, const PolygonShape& b);

// Merged polygons: the groups (indexes into the input, in the order they
// joined), the source list and one clipper polygon per group of two or
// more. `failed` with the engine's message when the clipper failed.
struct PolygonPlan {
    std::vector<std::vector<std::size_t>> groups;
    std::vector<std::size_t> sources;
    std::vector<geom::GpcPolygon> results;
    bool failed = false;
    std::string error;
};

// Called after every merge (union) or polygon (difference).
using PlanProgress = std::function<void()>;

// Union: every polygon not yet merged starts a group (lowest first), which
// takes in, one at a time, the lowest polygon linked to any of its members.
PolygonPlan PlanUnion(const std::vector<PolygonShape>& shapes, const PlanProgress& progress = {});
// Difference: each polygon linked to others, without the union of them.
PolygonPlan PlanDifference(const std::vector<PolygonShape>& shapes, const PlanProgress& progress = {});
// Intersection of all shapes, folded from the first. `emptyAt` is the
// position of the first shape that leaves nothing, else shapes.size().
PolygonPlan PlanIntersection(const std::vector<PolygonShape>& shapes, std::size_t& emptyAt);

}  // namespace spatial
