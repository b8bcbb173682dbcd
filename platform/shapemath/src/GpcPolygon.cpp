// Polygon set operations through the GEOS C API (reentrant form, OverlayNG).
#include <shapemath/GpcPolygon.h>
#include <shapemath/Segments.h>

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace geom {

// Turns contour polygons into GEOS geometries, runs union, intersection and difference on them,
// and reads the polygonal results back as contours. Single operations go through Apply, which uses
// one context per thread, builds both operands with Area and replaces the left one only on
// success. GpcPolygonSet instead builds its members' areas once, in its constructor, and answers
// repeated queries from them: Near finds candidates by box, Overlap decides. Engine geometries
// travel as Geom, which frees them. A null Geom stands for an engine failure, an empty polygon for
// a contour without area, and the two must not be mixed up.
struct GpcPolygonAccess {
    static bool IsPieces(const GpcPolygon& p) { return p.m_pieces; }
    static void SetPieces(GpcPolygon& p) { p.m_pieces = true; }
};

namespace {

// The engine's message of the last failure on this thread.
std::string& LastError()
{
    thread_local std::string text;
    return text;
}

// GEOS hands over the finished message as `fmt`, with no arguments to format. It is copied into
// the string registered as `userdata`; a later error on the same context replaces it.
void OnGeosError(const char* fmt, void* userdata)
{
    auto* target = static_cast<std::string*>(userdata);
    if (target && fmt) *target = fmt;
}

// One GEOS context whose errors go into `error`.
class Context {
public:
    // The handle stays null when GEOS cannot start, so users of a context test get() before the
    // first engine call, as Apply and the GpcPolygonSet constructor do.
    Context() : m_handle(GEOS_init_r())
    {
        if (m_handle) GEOSContext_setErrorMessageHandler_r(m_handle, &OnGeosError, &m_error);
    }
    ~Context()
    {
        if (m_handle) GEOS_finish_r(m_handle);
    }
    // GEOS holds the address of m_error as the handler's userdata and the destructor finishes the
    // handle, so a copy would leave two owners of one handle.
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    GEOSContextHandle_t get() const { return m_handle; }
    const std::string& Error() const { return m_error; }
    // Keeps an error that is already there: the engine's own message, stored by OnGeosError, tells
    // more than the general text passed here.
    void Fail(const char* what)
    {
        if (m_error.empty()) m_error = what;
    }
    bool Failed() const { return !m_error.empty(); }

private:
    GEOSContextHandle_t m_handle;
    std::string m_error;
};

// The context of the calling thread, for the single operations.
Context& ThreadContext()
{
    thread_local Context context;
    return context;
}

// Destroying a geometry takes the context it was made in, so the deleter carries that handle. Each
// Geom must therefore be gone before its Context is.
struct GeomDeleter {
    GEOSContextHandle_t h = nullptr;
    void operator()(GEOSGeometry* g) const
    {
        if (g) GEOSGeom_destroy_r(h, g);
    }
};
using Geom = std::unique_ptr<GEOSGeometry, GeomDeleter>;

// Takes ownership of g. A null g is fine and gives a null Geom, which is how failures pass through
// nested calls.
Geom Wrap(GEOSContextHandle_t h, GEOSGeometry* g) { return Geom(g, GeomDeleter{h}); }

bool Finite(const GpcPolygon::Contour& contour)
{
    for (const shr::Vec2d& p : contour)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

// A closed ring of the contour, or null.
GEOSGeometry* MakeRing(GEOSContextHandle_t h, const GpcPolygon::Contour& contour)
{
    const unsigned n = static_cast<unsigned>(contour.size());
    std::vector<shr::Vec2d> closed;
    closed.reserve(n + 1);
    closed.assign(contour.begin(), contour.end());
    closed.push_back(contour.front());
    GEOSCoordSequence* seq = GEOSCoordSeq_copyFromBuffer_r(h, &closed[0].x, n + 1, 0, 0);
    if (!seq) return nullptr;
    return GEOSGeom_createLinearRing_r(h, seq);
}

// Keeps only the polygonal parts of g (MakeValid may leave lines and points).
Geom Polygonal(GEOSContextHandle_t h, Geom g)
{
    if (!g) return g;
    // Polygons and multipolygons pass unchanged, a lone line or point becomes an empty polygon,
    // and a collection is reduced to its polygonal members. Null comes back as null, so a failed
    // engine call can be wrapped directly.
    const int type = GEOSGeomTypeId_r(h, g.get());
    if (type == GEOS_POLYGON || type == GEOS_MULTIPOLYGON) return g;
    if (type != GEOS_GEOMETRYCOLLECTION) return Wrap(h, GEOSGeom_createEmptyPolygon_r(h));
    std::vector<GEOSGeometry*> parts;
    const int count = GEOSGetNumGeometries_r(h, g.get());
    for (int i = 0; i < count; ++i) {
        const GEOSGeometry* part = GEOSGetGeometryN_r(h, g.get(), i);
        const int t = GEOSGeomTypeId_r(h, part);
        // Members still belong to the collection g, so they are cloned before a new collection
        // takes them over.
        if (t == GEOS_POLYGON || t == GEOS_MULTIPOLYGON) parts.push_back(GEOSGeom_clone_r(h, part));
    }
    if (parts.empty()) return Wrap(h, GEOSGeom_createEmptyPolygon_r(h));
    Geom collection = Wrap(h, GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                                          static_cast<unsigned>(parts.size())));
    if (!collection) {
        for (GEOSGeometry* p : parts) GEOSGeom_destroy_r(h, p);
        return collection;
    }
    // Merges the parts into one polygonal geometry, since members of a collection may overlap or
    // share edges.
    return Wrap(h, GEOSUnaryUnion_r(h, collection.get()));
}

// The contour without repeated consecutive points (the closing one too).
GpcPolygon::Contour Compressed(const GpcPolygon::Contour& c)
{
    GpcPolygon::Contour out;
    out.reserve(c.size());
    for (const shr::Vec2d& p : c)
        if (out.empty() || !(out.back() == p)) out.push_back(p);
    while (out.size() > 1 && out.back() == out.front()) out.pop_back();
    return out;
}

// The limit keeps the pairwise edge test cheap: a ring of n points has n(n - 3) / 2 pairs of edges
// that are not neighbours, so 64 points give at most 1952 tests. It applies to the count before
// repeated points are dropped.
constexpr std::size_t kSmallRing = 64;

// True when a small contour is a simple ring with area, which the engine
// takes as valid without testing it: no two edges meet but neighbours at
// their shared vertex, and no edge turns straight back.
bool IsSimpleSmallRing(const GpcPolygon::Contour& contour)
{
    if (contour.size() > kSmallRing || !Finite(contour)) return false;
    // Repeated points would make edges of zero length, which the spike and intersection tests
    // below would misjudge as contacts between edges.
    const GpcPolygon::Contour r = Compressed(contour);
    const std::size_t n = r.size();
    if (n < 3) return false;
    double area2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const shr::Vec2d& a = r[i];
        const shr::Vec2d& b = r[(i + 1) % n];
        area2 += a.x * b.y - b.x * a.y;
    }
    // Twice the signed area. Zero means that the ring is flat or that its loops cancel out: the
    // bow tie (0,0), (2,2), (2,0), (0,2) sums 0 - 4 + 4 + 0 = 0. The second test catches sums that
    // overflowed on huge coordinates.
    if (!(area2 != 0) || !std::isfinite(area2)) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const shr::Vec2d& a0 = r[i];
        const shr::Vec2d& a1 = r[(i + 1) % n];
        const shr::Vec2d& a2 = r[(i + 2) % n];
        const shr::Vec2d u = a1 - a0, v = a2 - a1;
        // Neighbouring edges are left out of the pair test below, so a fold back over the previous
        // edge has to be caught here. For (0,0), (4,0), (2,0) the edges are (4,0) and (-2,0): the
        // cross product is 0 and the dot product -8.
        if (u.x * v.y - u.y * v.x == 0 && u.Dot(v) < 0) return false;  // a spike
        // Starting at i + 2 skips the edge itself and its next neighbour, and meets each other
        // pair once.
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // neighbours through the closing vertex
            if (SegmentsIntersect(a0, a1, r[j], r[(j + 1) % n])) return false;
        }
    }
    return true;
}

// 1 strictly inside the ring, 0 on it, -1 outside.
int WhereInRing(const shr::Vec2d& p, const GpcPolygon::Contour& r)
{
    bool inside = false;
    const std::size_t n = r.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const shr::Vec2d& a = r[j];
        const shr::Vec2d& b = r[i];
        // Zero when p lies on the line through a and b; the range tests that follow then tell
        // whether it lies within the edge. This comes before the crossing count, which gives no
        // dependable answer for points on the ring.
        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (cross == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
            p.y <= std::max(a.y, b.y))
            return 0;
        // Counts the edges crossed by a ray from p towards larger x. Comparing with > on both ends
        // counts a vertex at the height of p once and skips level edges, so the division is never
        // by zero. In the square (0,0) to (4,4), the point (1,2) crosses only the edge at x = 4,
        // one flip, so it is inside.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside ? 1 : -1;
}

// A sure sign that two simple rings share area: a vertex of one strictly
// inside the other, or two edges that cross away from their ends.
bool SurelyOverlap(const GpcPolygon::Contour& a, const GpcPolygon::Contour& b)
{
    for (const shr::Vec2d& p : b)
        if (WhereInRing(p, a) == 1) return true;
    for (const shr::Vec2d& p : a)
        if (WhereInRing(p, b) == 1) return true;
    auto orient = [](const shr::Vec2d& o, const shr::Vec2d& p, const shr::Vec2d& q) {
        const double c = (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
        return (c > 0) - (c < 0);
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        const shr::Vec2d& a0 = a[i];
        const shr::Vec2d& a1 = a[(i + 1) % a.size()];
        for (std::size_t j = 0; j < b.size(); ++j) {
            const shr::Vec2d& b0 = b[j];
            const shr::Vec2d& b1 = b[(j + 1) % b.size()];
            const int o1 = orient(a0, a1, b0), o2 = orient(a0, a1, b1), o3 = orient(b0, b1, a0), o4 = orient(b0, b1, a1);
            // Each edge must have its ends strictly on opposite sides of the other. An end on the
            // other edge gives orientation 0, so the product is 0 and a mere touch does not count.
            if (o1 * o2 < 0 && o3 * o4 < 0) return true;
        }
    }
    return false;
}

// A valid area of one contour; an empty polygon for one without area; null
// when the engine failed.
Geom ContourArea(Context& c, const GpcPolygon::Contour& contour)
{
    GEOSContextHandle_t h = c.get();
    // Too few points or a coordinate that is not finite counts as no area rather than as a
    // failure, so such a contour adds nothing and the operation goes on.
    if (contour.size() < 3 || !Finite(contour)) return Wrap(h, GEOSGeom_createEmptyPolygon_r(h));
    GEOSGeometry* ring = MakeRing(h, contour);
    if (!ring) return Wrap(h, nullptr);
    Geom poly = Wrap(h, GEOSGeom_createPolygon_r(h, ring, nullptr, 0));
    if (!poly || IsSimpleSmallRing(contour)) return poly;
    // GEOS answers 1 for valid, 0 for invalid and 2 for an error. An invalid contour, such as one
    // that crosses itself, is repaired, which may split it into several polygons or leave lines
    // that Polygonal drops.
    const char valid = GEOSisValid_r(h, poly.get());
    if (valid == 1) return poly;
    if (valid != 0) return Wrap(h, nullptr);
    return Polygonal(h, Wrap(h, GEOSMakeValid_r(h, poly.get())));
}

// A polygon of a result piece: the outer contour and its holes, which the
// engine made valid already.
Geom PieceArea(Context& c, const GpcPolygon& p, std::size_t first, std::size_t end)
{
    GEOSContextHandle_t h = c.get();
    GEOSGeometry* shell = MakeRing(h, p.GetContours()[first]);
    if (!shell) return Wrap(h, nullptr);
    std::vector<GEOSGeometry*> holes;
    for (std::size_t i = first + 1; i < end; ++i) {
        GEOSGeometry* r = MakeRing(h, p.GetContours()[i]);
        if (!r) {
            GEOSGeom_destroy_r(h, shell);
            for (GEOSGeometry* x : holes) GEOSGeom_destroy_r(h, x);
            return Wrap(h, nullptr);
        }
        holes.push_back(r);
    }
    return Wrap(h, GEOSGeom_createPolygon_r(h, shell, holes.data(), static_cast<unsigned>(holes.size())));
}

// The area of all contours: each piece of a result as it stands, other
// contours combined by the even-odd rule. Null when the engine failed.
Geom Area(Context& c, const GpcPolygon& polygon)
{
    GEOSContextHandle_t h = c.get();
    const auto& contours = polygon.GetContours();
    // Hole flags count only for results marked as pieces. A single contour is taken as a plain
    // outline, and contours added by hand go through the even-odd rule below, whatever their flags
    // say.
    if (contours.size() == 1 || (GpcPolygonAccess::IsPieces(polygon) && !polygon.IsHole(0))) {
        // A result of an earlier operation (or a single contour): pieces
        // of an outer contour and its holes.
        if (contours.size() == 1) return ContourArea(c, contours[0]);
        std::vector<GEOSGeometry*> pieces;
        bool ok = true;
        for (std::size_t first = 0; first < contours.size() && ok;) {
            // A piece runs from an outer contour up to the next one, the order in which
            // AppendPolygons writes them. With flags outer, hole, hole, outer the pieces are [0,
            // 3) and [3, 4).
            std::size_t end = first + 1;
            while (end < contours.size() && polygon.IsHole(end)) ++end;
            Geom piece = PieceArea(c, polygon, first, end);
            if (piece)
                pieces.push_back(piece.release());
            else
                ok = false;
            first = end;
        }
        if (ok) {
            Geom multi = Wrap(h, GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, pieces.data(),
                                                             static_cast<unsigned>(pieces.size())));
            // The whole is tested once more, because a hole added by hand after the operation
            // leaves the pieces mark in place and may not fit its shell.
            if (multi && GEOSisValid_r(h, multi.get()) == 1) return multi;
            if (multi) return Polygonal(h, Wrap(h, GEOSMakeValid_r(h, multi.get())));
            return multi;
        }
        for (GEOSGeometry* p : pieces) GEOSGeom_destroy_r(h, p);
        return Wrap(h, nullptr);
    }
    Geom area = Wrap(h, GEOSGeom_createEmptyPolygon_r(h));
    for (const GpcPolygon::Contour& contour : contours) {
        Geom part = ContourArea(c, contour);
        if (!part || !area) return Wrap(h, nullptr);
        if (GEOSisEmpty_r(h, part.get()) == 1) continue;
        // Symmetric difference keeps what lies in an odd number of contours, whatever direction
        // they run in. A 4 by 4 square inside a 10 by 10 one leaves 100 - 16 = 84; a third contour
        // inside the small one would add its area again. Polygonal drops lines, and a null result
        // ends the loop at the next contour or is returned.
        area = GEOSisEmpty_r(h, area.get()) == 1 ? std::move(part)
                                                  : Polygonal(h, Wrap(h, GEOSSymDifference_r(h, area.get(), part.get())));
    }
    return area;
}

bool AppendRing(GEOSContextHandle_t h, const GEOSGeometry* ring, bool hole, GpcPolygon& out)
{
    const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(h, ring);
    unsigned n = 0;
    if (!seq || !GEOSCoordSeq_getSize_r(h, seq, &n)) return false;
    // A closed ring needs at least four points, the last repeating the first. A shorter one has no
    // area and is skipped, which counts as success; AppendPolygons notices by the unchanged
    // contour count.
    if (n < 4) return true;
    GpcPolygon::Contour contour(n);
    if (!GEOSCoordSeq_copyToBuffer_r(h, seq, &contour[0].x, 0, 0)) return false;
    contour.pop_back();  // the last point repeats the first
    out.AddContour(contour.data(), contour.size(), hole);
    return true;
}

// Writes each polygon as its outer contour followed directly by its holes, the order that Area
// relies on to regroup them. Lines and points are passed over: two squares that share just an edge
// intersect in a line, which reads back as an empty polygon and still succeeds.
bool AppendPolygons(GEOSContextHandle_t h, const GEOSGeometry* g, GpcPolygon& out)
{
    const int type = GEOSGeomTypeId_r(h, g);
    if (type == GEOS_POLYGON) {
        if (GEOSisEmpty_r(h, g) == 1) return true;
        const std::size_t before = out.GetNumContours();
        if (!AppendRing(h, GEOSGetExteriorRing_r(h, g), false, out)) return false;
        // Holes written without their shell would attach themselves to the piece before them.
        if (out.GetNumContours() == before) return true;  // no outer contour, so no holes either
        const int holes = GEOSGetNumInteriorRings_r(h, g);
        for (int i = 0; i < holes; ++i)
            if (!AppendRing(h, GEOSGetInteriorRingN_r(h, g, i), true, out)) return false;
        return true;
    }
    if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION) {
        const int parts = GEOSGetNumGeometries_r(h, g);
        for (int i = 0; i < parts; ++i)
            if (!AppendPolygons(h, GEOSGetGeometryN_r(h, g, i), out)) return false;
    }
    return true;
}

// The contours of g, or false when the engine failed.
bool ToPolygon(Context& c, const GEOSGeometry* g, GpcPolygon& out)
{
    out = GpcPolygon();
    if (!g) {
        c.Fail("the geometry engine returned no result");
        return false;
    }
    if (!AppendPolygons(c.get(), g, out)) {
        c.Fail("the geometry engine returned unreadable coordinates");
        return false;
    }
    // This has to come after the contours are added, because AddContour clears the mark for each
    // outer contour.
    GpcPolygonAccess::SetPieces(out);
    return true;
}

enum class Op { Union, Intersection, Difference };

// Both operands are read before `self` is written, so a polygon may be combined with itself, and
// on failure `self` keeps its contours.
bool Apply(GpcPolygon& self, const GpcPolygon& other, Op op)
{
    Context& c = ThreadContext();
    GEOSContextHandle_t h = c.get();
    LastError().clear();
    if (!h) {
        LastError() = "the geometry engine could not start";
        return false;
    }
    // Without contours on either side there is nothing to compute; else
    // the result always comes from the engine, so that contours without
    // area (not finite, too short) never pass into it.
    if (self.IsEmpty() && other.IsEmpty()) return true;
    Geom a = Area(c, self);
    Geom b = a ? Area(c, other) : Wrap(h, nullptr);
    Geom r = Wrap(h, nullptr);
    if (a && b) {
        switch (op) {
        case Op::Union: r = Wrap(h, GEOSUnion_r(h, a.get(), b.get())); break;
        case Op::Intersection: r = Wrap(h, GEOSIntersection_r(h, a.get(), b.get())); break;
        case Op::Difference: r = Wrap(h, GEOSDifference_r(h, a.get(), b.get())); break;
        }
    }
    GpcPolygon result;
    const bool ok = r && ToPolygon(c, r.get(), result);
    if (!ok) {
        LastError() = c.Error().empty() ? "the geometry engine failed" : c.Error();
        return false;
    }
    self = std::move(result);
    return true;
}

}  // namespace

void GpcPolygon::AddContour(const shr::Vec2d* points, std::size_t count, bool hole)
{
    // Drops a contour that is too short without a word, so the contour indices can differ from the
    // caller's numbering. m_holes grows together with m_contours and holds one flag for each.
    if (!points || count < 3) return;
    m_contours.emplace_back(points, points + count);
    m_holes.push_back(hole);
    if (!hole) m_pieces = false;  // a contour added by hand may overlap the others
}

void GpcPolygon::AddContours(const shr::Vec2d* points, const unsigned* counts, std::size_t numContours)
{
    if (!points || !counts) return;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < numContours; ++i) {
        AddContour(points + offset, counts[i]);
        // The offset moves on even when AddContour dropped the contour: with counts 2 and 4 the
        // first is skipped and the second still starts at point 2.
        offset += counts[i];
    }
}

bool GpcPolygon::Union(const GpcPolygon& other) { return Apply(*this, other, Op::Union); }
bool GpcPolygon::Intersection(const GpcPolygon& other) { return Apply(*this, other, Op::Intersection); }
bool GpcPolygon::Difference(const GpcPolygon& other) { return Apply(*this, other, Op::Difference); }

std::size_t GpcPolygon::GetTotalVertexCount() const
{
    std::size_t total = 0;
    for (const Contour& c : m_contours) total += c.size();
    return total;
}

// Either pointer may be null, so a caller can ask for the total first and allocate then. `points`
// needs room for GetTotalVertexCount() points and `counts` for one entry per contour.
std::size_t GpcPolygon::GetPolyPolygon(shr::Vec2d* points, unsigned* counts, bool) const
{
    std::size_t total = 0;
    for (std::size_t i = 0; i < m_contours.size(); ++i) {
        const Contour& c = m_contours[i];
        if (points) std::copy(c.begin(), c.end(), points + total);
        if (counts) counts[i] = static_cast<unsigned>(c.size());
        total += c.size();
    }
    return total;
}

GpcPolygon GpcPolygon::Intersect(const GpcPolygon& other) const
{
    GpcPolygon result = *this;
    // A failure returns the same empty polygon as operands that do not meet. GetLastError() tells
    // them apart, since Apply clears the text at its start and sets it on failure.
    if (!result.Intersection(other)) return GpcPolygon();
    return result;
}

const std::string& GpcPolygon::GetLastError() { return LastError(); }

// ---------------------------------------------------------------------------
// GpcPolygonSet

struct GpcPolygonSet::Impl {
    // Declared first so that it is destroyed last: the areas below free themselves through its
    // handle. One context serves the whole set, so calls on a set must not run in two threads at
    // once.
    Context c;
    std::vector<Geom> areas;
    std::vector<shr::Box2d> boxes;
    std::vector<const GEOSPreparedGeometry*> prepared;
    // The one contour of a polygon that is a small simple ring, else null.
    std::vector<const GpcPolygon::Contour*> simple;
    GEOSSTRtree* tree = nullptr;
    std::vector<std::size_t> ids;  // the tree's items point into this

    ~Impl()
    {
        // Prepared geometries refer to the areas they were made from, and the tree to `ids`, so
        // both go here, before the members are destroyed.
        GEOSContextHandle_t h = c.get();
        for (const GEOSPreparedGeometry* p : prepared)
            if (p) GEOSPreparedGeom_destroy_r(h, p);
        if (tree) GEOSSTRtree_destroy_r(h, tree);
    }

    // A rectangle geometry for a box query.
    Geom BoxGeom(const shr::Box2d& b)
    {
        return Wrap(c.get(), GEOSGeom_createRectangle_r(c.get(), b.x0, b.y0, b.x1, b.y1));
    }

    // A copy of the members' areas as one collection.
    Geom Collect(const std::vector<std::size_t>& members)
    {
        GEOSContextHandle_t h = c.get();
        std::vector<GEOSGeometry*> parts;
        parts.reserve(members.size());
        for (std::size_t i : members) {
            if (i >= areas.size() || !areas[i] || GEOSisEmpty_r(h, areas[i].get()) == 1) continue;
            GEOSGeometry* copy = GEOSGeom_clone_r(h, areas[i].get());
            if (!copy) {
                for (GEOSGeometry* p : parts) GEOSGeom_destroy_r(h, p);
                return Wrap(h, nullptr);
            }
            parts.push_back(copy);
        }
        GEOSGeometry* g = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                                      static_cast<unsigned>(parts.size()));
        if (!g)
            for (GEOSGeometry* p : parts) GEOSGeom_destroy_r(h, p);
        return Wrap(h, g);
    }
};

GpcPolygonSet::GpcPolygonSet(const std::vector<const GpcPolygon*>& polygons, const std::vector<shr::Box2d>& boxes)
    : m(std::make_unique<Impl>())
{
    GEOSContextHandle_t h = m->c.get();
    if (!h) {
        m->c.Fail("the geometry engine could not start");
        return;
    }
    const std::size_t n = polygons.size();
    m->areas.reserve(n);
    m->boxes = boxes;
    m->boxes.resize(n);
    m->prepared.assign(n, nullptr);
    m->simple.assign(n, nullptr);
    // Sized in full before the first insertion, since the tree keeps addresses of its elements and
    // a reallocation would leave them dangling.
    m->ids.resize(n);
    m->tree = GEOSSTRtree_create_r(h, 10);
    if (!m->tree) m->c.Fail("the geometry engine could not make an index");
    for (std::size_t i = 0; i < n; ++i) {
        // One entry is added for each polygon, null when the engine failed, so that indices keep
        // matching the caller's list. A failure is recorded but does not stop the others from
        // loading.
        m->areas.push_back(polygons[i] ? Area(m->c, *polygons[i]) : Wrap(h, GEOSGeom_createEmptyPolygon_r(h)));
        if (polygons[i] && polygons[i]->GetNumContours() == 1 && IsSimpleSmallRing(polygons[i]->GetContours()[0]))
            m->simple[i] = &polygons[i]->GetContours()[0];
        if (!m->areas.back()) m->c.Fail("the geometry engine could not read a polygon");
        m->ids[i] = i;
        shr::Box2d& b = m->boxes[i];
        // A polygon whose box is not finite stays out of the tree: Near neither finds it nor
        // returns anything for it, though Overlap can still be asked about it.
        if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1)) continue;
        // Puts the corners in order in the stored box itself, so Near queries with the same box:
        // x0 = 5 and x1 = 2 become 2 and 5.
        if (b.x0 > b.x1) std::swap(b.x0, b.x1);
        if (b.y0 > b.y1) std::swap(b.y0, b.y1);
        if (!m->tree) continue;
        // The tree keeps the envelope of the geometry it is given, so the
        // rectangle may go once inserted.
        Geom env = m->BoxGeom(b);
        if (!env) {
            m->c.Fail("the geometry engine could not make a box");
            continue;
        }
        GEOSSTRtree_insert_r(h, m->tree, env.get(), &m->ids[i]);
    }
}

GpcPolygonSet::~GpcPolygonSet() = default;

std::size_t GpcPolygonSet::Size() const { return m->areas.size(); }
bool GpcPolygonSet::Failed() const { return m->c.Failed(); }
const std::string& GpcPolygonSet::GetError() const { return m->c.Error(); }

// Gives candidates by box alone; whether two polygons share area is for Overlap to decide.
std::vector<std::size_t> GpcPolygonSet::Near(std::size_t i) const
{
    std::vector<std::size_t> out;
    if (i >= m->boxes.size() || !m->tree) return out;
    const shr::Box2d& b = m->boxes[i];
    if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1)) return out;
    Geom query = m->BoxGeom(b);
    if (!query) return out;
    // The engine takes a plain function as callback, so the lambda cannot capture and gets its
    // state through userdata.
    struct Hit {
        std::vector<std::size_t>* out;
        std::size_t self;
    } hit{&out, i};
    GEOSSTRtree_query_r(
        m->c.get(), m->tree, query.get(),
        [](void* item, void* userdata) {
            auto* hit = static_cast<Hit*>(userdata);
            const std::size_t j = *static_cast<std::size_t*>(item);
            if (j != hit->self) hit->out->push_back(j);
        },
        &hit);
    // The tree reports hits in the order of its nodes; sorting makes the result independent of
    // that.
    std::sort(out.begin(), out.end());
    return out;
}

bool GpcPolygonSet::Overlap(std::size_t i, std::size_t j)
{
    GEOSContextHandle_t h = m->c.get();
    if (i >= m->areas.size() || j >= m->areas.size() || !m->areas[i] || !m->areas[j]) return false;
    if (GEOSisEmpty_r(h, m->areas[i].get()) == 1 || GEOSisEmpty_r(h, m->areas[j].get()) == 1) return false;
    if (m->simple[i] && m->simple[j] && SurelyOverlap(*m->simple[i], *m->simple[j])) return true;
    // Prepared on first use and kept, so testing one i against many j pays for the preparation
    // once.
    if (!m->prepared[i]) {
        m->prepared[i] = GEOSPrepare_r(h, m->areas[i].get());
        if (!m->prepared[i]) {
            m->c.Fail("the geometry engine could not prepare a polygon");
            return false;
        }
    }
    const char meets = GEOSPreparedIntersects_r(h, m->prepared[i], m->areas[j].get());
    if (meets == 2) m->c.Fail("the geometry engine failed in an overlap test");
    if (meets != 1) return false;
    // Polygons that meet without touching share area, because touching means that only their
    // boundaries meet. Squares over x 0 to 2 and 2 to 4 intersect and touch, so they do not
    // overlap; over 0 to 2 and 1 to 3 they do. An error answers 2 and gives false, with the
    // failure recorded.
    const char touches = GEOSPreparedTouches_r(h, m->prepared[i], m->areas[j].get());
    if (touches == 2) m->c.Fail("the geometry engine failed in an overlap test");
    return touches == 0;
}

bool GpcPolygonSet::UnionOf(const std::vector<std::size_t>& members, GpcPolygon& out)
{
    GEOSContextHandle_t h = m->c.get();
    Geom all = m->Collect(members);
    Geom u = all ? Wrap(h, GEOSUnaryUnion_r(h, all.get())) : Wrap(h, nullptr);
    // A null union makes ToPolygon clear `out`, record the failure and return false.
    return ToPolygon(m->c, u.get(), out);
}

bool GpcPolygonSet::DifferenceOf(std::size_t i, const std::vector<std::size_t>& others, GpcPolygon& out)
{
    GEOSContextHandle_t h = m->c.get();
    if (i >= m->areas.size() || !m->areas[i]) {
        m->c.Fail("no such polygon");
        return false;
    }
    Geom r = Wrap(h, nullptr);
    // A single subtrahend is used directly, without cloning and merging it first. A missing one
    // falls through to Collect, which skips it.
    if (others.size() == 1 && others[0] < m->areas.size() && m->areas[others[0]]) {
        r = Wrap(h, GEOSDifference_r(h, m->areas[i].get(), m->areas[others[0]].get()));
    } else {
        Geom all = m->Collect(others);
        Geom u = all ? Wrap(h, GEOSUnaryUnion_r(h, all.get())) : Wrap(h, nullptr);
        if (u) r = Wrap(h, GEOSDifference_r(h, m->areas[i].get(), u.get()));
    }
    return ToPolygon(m->c, r.get(), out);
}

bool GpcPolygonSet::IntersectionOf(const std::vector<std::size_t>& members, GpcPolygon& out, std::size_t& emptyAt)
{
    GEOSContextHandle_t h = m->c.get();
    // emptyAt is a position in `members`, not a polygon index, and members.size() means that no
    // step came out empty. If the first two of three members do not meet, it is 1; if the first
    // has no area, it is 0.
    emptyAt = members.size();
    out = GpcPolygon();
    if (members.empty()) return true;
    // Unlike Collect, this refuses missing members, as leaving one out would make the intersection
    // too large. The loop below relies on the check when it reads the areas.
    for (std::size_t i : members)
        if (i >= m->areas.size() || !m->areas[i]) {
            m->c.Fail("no such polygon");
            return false;
        }
    Geom acc = Wrap(h, GEOSGeom_clone_r(h, m->areas[members[0]].get()));
    if (!acc) return ToPolygon(m->c, nullptr, out);
    if (GEOSisEmpty_r(h, acc.get()) == 1) {
        emptyAt = 0;
        return true;
    }
    for (std::size_t k = 1; k < members.size(); ++k) {
        // Reducing each step to its polygonal part makes members that just touch count as an empty
        // intersection, and keeps stray lines out of the next step.
        Geom next = Polygonal(h, Wrap(h, GEOSIntersection_r(h, acc.get(), m->areas[members[k]].get())));
        if (!next) return ToPolygon(m->c, nullptr, out);
        const char empty = GEOSisEmpty_r(h, next.get());
        if (empty == 2) return ToPolygon(m->c, nullptr, out);
        if (empty == 1) {
            emptyAt = k;
            return true;
        }
        acc = std::move(next);
    }
    return ToPolygon(m->c, acc.get(), out);
}

}  // namespace geom
