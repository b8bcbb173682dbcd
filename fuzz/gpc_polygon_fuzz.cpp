// Polygons of raw coordinates (any double, NaN and infinities included),
// contour sizes and an operation, through the clipper's constructors, its
// set operations in place and the polygon set's tests and group
// operations. A failure of the geometry engine must be answered, never a
// crash, a hang or a coordinate that is not finite in a result.
#include "FuzzReader.h"

#include <shapemath/GpcPolygon.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Reader = fuzzsupport::ByteReader;

// Builds one polygon from the input; coordinates go in as read, so NaN, infinities and repeated
// points reach the clipper.
geom::GpcPolygon ReadPolygon(Reader& in)
{
    // One to four contours: a byte of 6 gives 6 % 4 + 1 = 3.
    const unsigned contours = in.Byte() % 4 + 1;
    std::vector<unsigned> counts;
    std::vector<shr::Vec2d> points;
    for (unsigned c = 0; c < contours; ++c) {
        // 0 to 23 vertices, so empty contours and ones of one or two points occur too.
        const unsigned n = in.Byte() % 24;
        counts.push_back(n);
        for (unsigned i = 0; i < n; ++i) {
            const double x = in.Coordinate();
            const double y = in.Coordinate();
            points.push_back({x, y});
        }
    }
    // An odd byte hands over all contours at once; an even one builds from the first and appends
    // the rest, whose points start counts[0] further on.
    if (in.Byte() & 1) return geom::GpcPolygon(points.data(), counts.data(), counts.size());
    geom::GpcPolygon p(points.data(), counts.empty() ? 0 : counts[0]);
    if (counts.size() > 1) p.AddContours(points.data() + counts[0], counts.data() + 1, counts.size() - 1);
    return p;
}

// Aborts unless the vertices copied out match the polygon's own total and are all finite.
void CheckFinite(const geom::GpcPolygon& p)
{
    std::vector<shr::Vec2d> pts(p.GetTotalVertexCount());
    std::vector<unsigned> counts(p.GetNumContours());
    if (p.GetPolyPolygon(pts.data(), counts.data(), true) != pts.size()) std::abort();
    for (const shr::Vec2d& v : pts)
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    // Each polygon takes at least its contour byte, and six is the cap, which bounds the work per
    // input. Operation bytes are read after the polygons.
    std::vector<geom::GpcPolygon> polygons;
    while (!in.Empty() && polygons.size() < 6) polygons.push_back(ReadPolygon(in));
    if (polygons.size() < 2) return 0;

    geom::GpcPolygon acc = polygons[0];
    for (std::size_t i = 1; i < polygons.size(); ++i) {
        geom::GpcPolygon before = acc;
        bool ok = true;
        switch (in.Byte() % 3) {
        case 0: ok = acc.Union(polygons[i]); break;
        case 1: ok = acc.Intersection(polygons[i]); break;
        default: ok = acc.Difference(polygons[i]); break;
        }
        // Only the vertex totals are compared, not the coordinates.
        if (!ok && acc.GetTotalVertexCount() != before.GetTotalVertexCount()) std::abort();  // unchanged on failure
        if (ok) CheckFinite(acc);
    }

    std::vector<const geom::GpcPolygon*> ptrs;
    std::vector<shr::Box2d> boxes;
    for (const geom::GpcPolygon& p : polygons) {
        ptrs.push_back(&p);
        // Starts inverted so that the first finite vertex sets both corners: (2,5) and (4,1) give
        // 2, 1, 4, 5. fmin and fmax pass over a NaN, and a polygon without vertices keeps the
        // inverted box.
        shr::Box2d b{1e300, 1e300, -1e300, -1e300};
        for (const auto& c : p.GetContours())
            for (const shr::Vec2d& v : c) {
                b.x0 = std::fmin(b.x0, v.x), b.y0 = std::fmin(b.y0, v.y);
                b.x1 = std::fmax(b.x1, v.x), b.y1 = std::fmax(b.y1, v.y);
            }
        boxes.push_back(b);
    }
    geom::GpcPolygonSet set(ptrs, boxes);
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        all.push_back(i);
        for (std::size_t j : set.Near(i)) (void)set.Overlap(i, j);
    }
    geom::GpcPolygon out;
    if (set.UnionOf(all, out)) CheckFinite(out);
    // Polygon 0 minus all the others; begin() + 1 is valid because at least two polygons were
    // read.
    if (set.DifferenceOf(0, std::vector<std::size_t>(all.begin() + 1, all.end()), out)) CheckFinite(out);
    std::size_t emptyAt = 0;
    if (set.IntersectionOf(all, out, emptyAt)) CheckFinite(out);
    return 0;
}
