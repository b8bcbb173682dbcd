/*
 * Measures polygons made of several closed rings: perimeter, signed area, the nesting depth of
 * each ring and the area covered under the even-odd rule. Rings arrive as one flat point array
 * with a size for each ring, and the edge from the last point back to the first is implied. Signed
 * sums just add the rings up, while the covered area slices the array into boxed rings, counts how
 * many others hold each one, then adds rings of even depth and subtracts those of odd depth.
 */
#include <shapemath/PolygonMeasures.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace geom {

double PolygonPerimeter(const shr::Vec2d* pts, int n)
{
    if (!pts || n < 2) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const shr::Vec2d& a = pts[i];
        // The modulo adds the closing edge, so two points count there and back: (0,0), (3,4) gives
        // 10.
        const shr::Vec2d& b = pts[(i + 1) % n];
        sum += std::hypot(b.x - a.x, b.y - a.y);
    }
    return sum;
}

double PolygonArea(const shr::Vec2d* pts, int n)
{
    if (!pts || n < 3) return 0.0;
    // Shoelace sum about the first point, which keeps large coordinates exact.
    const shr::Vec2d o = pts[0];
    double twice = 0.0;
    for (int i = 1; i + 1 < n; ++i) {
        const double ax = pts[i].x - o.x, ay = pts[i].y - o.y;
        const double bx = pts[i + 1].x - o.x, by = pts[i + 1].y - o.y;
        // Adds twice the signed area of the triangle o, i, i+1, positive when counter-clockwise
        // with y up. A square of side 10 sums 100 + 100, and halving gives 100.
        twice += ax * by - bx * ay;
    }
    return twice / 2.0;
}

namespace {

template <typename F>
double SumParts(const shr::Vec2d* pts, const int* partSizes, int nParts, F ring)
{
    if (!pts || !partSizes) return 0.0;
    double sum = 0.0;
    const shr::Vec2d* p = pts;
    for (int i = 0; i < nParts; ++i) {
        // Such a part owns no points, so p must not move.
        if (partSizes[i] <= 0) continue;
        sum += ring(p, partSizes[i]);
        p += partSizes[i];
    }
    return sum;
}

}  // namespace

double PolygonPerimeter(const shr::Vec2d* pts, const int* partSizes, int nParts)
{
    return SumParts(pts, partSizes, nParts, [](const shr::Vec2d* p, int n) { return PolygonPerimeter(p, n); });
}

double PolygonArea(const shr::Vec2d* pts, const int* partSizes, int nParts)
{
    return SumParts(pts, partSizes, nParts, [](const shr::Vec2d* p, int n) { return PolygonArea(p, n); });
}

namespace {

// A view into the caller's points, which must outlive it. With n == 0 it stands for a part without
// points, and the box says nothing.
struct Ring {
    const shr::Vec2d* pts = nullptr;
    int n = 0;
    shr::Box2d box;
};

// Where p lies against the ring: 1 inside, -1 outside, 0 on an edge.
int Locate(const shr::Vec2d& p, const Ring& ring)
{
    bool inside = false;
    for (int i = 0, prev = ring.n - 1; i < ring.n; prev = i++) {
        const shr::Vec2d& a = ring.pts[prev];
        const shr::Vec2d& b = ring.pts[i];
        const double side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        // A zero side only puts p on the edge's infinite line; the range tests confine it to the
        // edge itself.
        if (side == 0.0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
            p.y <= std::max(a.y, b.y))
            return 0;
        // Strict on one side only, so a vertex level with p is not counted twice, and horizontal
        // edges never reach the division.
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside ? 1 : -1;
}

bool BoxWithin(const shr::Box2d& inner, const shr::Box2d& outer)
{
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

// Whether `outer` holds `inner`: the first of inner's vertices, then of its
// edge middles, that is off outer's edges tells. -1 when all are on them.
int Holds(const Ring& outer, const Ring& inner)
{
    if (outer.n < 3 || inner.n < 1 || !BoxWithin(inner.box, outer.box)) return 0;
    for (int i = 0; i < inner.n; ++i)
        if (const int where = Locate(inner.pts[i], outer)) return where > 0 ? 1 : 0;
    // Needed for a diamond touching the middles of a square's sides: each vertex gives 0, but an
    // edge middle lies inside.
    for (int i = 0; i < inner.n; ++i) {
        const shr::Vec2d& a = inner.pts[i];
        const shr::Vec2d& b = inner.pts[(i + 1) % inner.n];
        if (const int where = Locate({(a.x + b.x) / 2, (a.y + b.y) / 2}, outer)) return where > 0 ? 1 : 0;
    }
    return -1;
}

std::vector<Ring> Rings(const shr::Vec2d* pts, const int* partSizes, int nParts)
{
    std::vector<Ring> rings;
    if (!pts || !partSizes || nParts <= 0) return rings;
    // Empty parts keep their entry, so indexes match partSizes.
    rings.resize(static_cast<std::size_t>(nParts));
    const shr::Vec2d* p = pts;
    for (int k = 0; k < nParts; ++k) {
        const int n = partSizes[k];
        if (n <= 0) continue;
        Ring& ring = rings[static_cast<std::size_t>(k)];
        ring.pts = p;
        ring.n = n;
        ring.box = shr::Box2d(p[0], p[0]);
        for (int i = 1; i < n; ++i) {
            ring.box.x0 = std::min(ring.box.x0, p[i].x);
            ring.box.x1 = std::max(ring.box.x1, p[i].x);
            ring.box.y0 = std::min(ring.box.y0, p[i].y);
            ring.box.y1 = std::max(ring.box.y1, p[i].y);
        }
        p += n;
    }
    return rings;
}

std::vector<int> Depths(const std::vector<Ring>& rings)
{
    std::vector<int> depths(rings.size(), 0);
    for (std::size_t i = 0; i < rings.size(); ++i)
        for (std::size_t j = 0; j < rings.size(); ++j) {
            if (i == j) continue;
            const int holds = Holds(rings[j], rings[i]);
            // Coinciding rings both report -1; counting only the earlier one gives depths 0 and 1,
            // so their areas cancel.
            if (holds > 0 || (holds < 0 && j < i)) ++depths[i];
        }
    return depths;
}

}  // namespace

std::vector<int> RingDepths(const shr::Vec2d* pts, const int* partSizes, int nParts)
{
    return Depths(Rings(pts, partSizes, nParts));
}

// ringAreas needs a value for each depth. Signs are dropped: areas 100, 64, 4 at depths 0, 1, 2
// give 40.
double CoveredArea(const std::vector<int>& depths, const double* ringAreas)
{
    if (!ringAreas) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < depths.size(); ++i)
        sum += depths[i] % 2 == 0 ? std::fabs(ringAreas[i]) : -std::fabs(ringAreas[i]);
    return sum;
}

double PolygonCoveredArea(const shr::Vec2d* pts, const int* partSizes, int nParts)
{
    const std::vector<Ring> rings = Rings(pts, partSizes, nParts);
    std::vector<double> areas;
    areas.reserve(rings.size());
    for (const Ring& ring : rings) areas.push_back(PolygonArea(ring.pts, ring.n));
    return CoveredArea(Depths(rings), areas.data());
}

}  // namespace geom
