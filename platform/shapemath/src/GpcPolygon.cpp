// Polygon intersection through the GEOS C API (reentrant form).
#include <shapemath/GpcPolygon.h>

#include <geos_c.h>

#include <cmath>
#include <memory>

namespace geom {

namespace {

// One GEOS context for the duration of a call.
class Context {
public:
    Context() : m_handle(GEOS_init_r()) {}
    ~Context() { GEOS_finish_r(m_handle); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    GEOSContextHandle_t get() const { return m_handle; }

private:
    GEOSContextHandle_t m_handle;
};

struct GeomDeleter {
    GEOSContextHandle_t h;
    void operator()(GEOSGeometry* g) const
    {
        if (g) GEOSGeom_destroy_r(h, g);
    }
};
using Geom = std::unique_ptr<GEOSGeometry, GeomDeleter>;

Geom Wrap(const Context& c, GEOSGeometry* g) { return Geom(g, GeomDeleter{c.get()}); }

// A valid polygon of one contour, or null.
Geom ContourPolygon(const Context& c, const GpcPolygon::Contour& contour)
{
    for (const shr::Vec2d& p : contour)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return Geom(nullptr, GeomDeleter{c.get()});
    const unsigned n = static_cast<unsigned>(contour.size());
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(c.get(), n + 1, 2);
    if (!seq) return Geom(nullptr, GeomDeleter{c.get()});
    for (unsigned i = 0; i <= n; ++i) {
        const shr::Vec2d& p = contour[i % n];
        GEOSCoordSeq_setXY_r(c.get(), seq, i, p.x, p.y);
    }
    GEOSGeometry* ring = GEOSGeom_createLinearRing_r(c.get(), seq);
    if (!ring) return Geom(nullptr, GeomDeleter{c.get()});
    Geom poly = Wrap(c, GEOSGeom_createPolygon_r(c.get(), ring, nullptr, 0));
    if (!poly) return poly;
    if (GEOSisValid_r(c.get(), poly.get()) == 1) return poly;
    return Wrap(c, GEOSMakeValid_r(c.get(), poly.get()));
}

// The area of all contours by the even-odd rule, or null for none.
Geom Area(const Context& c, const GpcPolygon& polygon)
{
    Geom area(nullptr, GeomDeleter{c.get()});
    for (const GpcPolygon::Contour& contour : polygon.GetContours()) {
        Geom part = ContourPolygon(c, contour);
        if (!part) continue;
        area = area ? Wrap(c, GEOSSymDifference_r(c.get(), area.get(), part.get())) : std::move(part);
        if (!area) return area;
    }
    return area;
}

void AppendRing(const Context& c, const GEOSGeometry* ring, GpcPolygon& out)
{
    const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(c.get(), ring);
    unsigned n = 0;
    if (!seq || !GEOSCoordSeq_getSize_r(c.get(), seq, &n) || n < 4) return;
    GpcPolygon::Contour contour;
    contour.reserve(n - 1);
    for (unsigned i = 0; i + 1 < n; ++i) {  // the last point repeats the first
        double x = 0, y = 0;
        GEOSCoordSeq_getXY_r(c.get(), seq, i, &x, &y);
        contour.push_back({x, y});
    }
    out.AddContour(contour.data(), contour.size());
}

void AppendPolygons(const Context& c, const GEOSGeometry* g, GpcPolygon& out)
{
    const int type = GEOSGeomTypeId_r(c.get(), g);
    if (type == GEOS_POLYGON) {
        if (GEOSisEmpty_r(c.get(), g) == 1) return;
        AppendRing(c, GEOSGetExteriorRing_r(c.get(), g), out);
        const int holes = GEOSGetNumInteriorRings_r(c.get(), g);
        for (int i = 0; i < holes; ++i) AppendRing(c, GEOSGetInteriorRingN_r(c.get(), g, i), out);
    } else if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION) {
        const int parts = GEOSGetNumGeometries_r(c.get(), g);
        for (int i = 0; i < parts; ++i) AppendPolygons(c, GEOSGetGeometryN_r(c.get(), g, i), out);
    }
}

}  // namespace

void GpcPolygon::AddContour(const shr::Vec2d* points, std::size_t count)
{
    if (!points || count < 3) return;
    m_contours.emplace_back(points, points + count);
}

GpcPolygon GpcPolygon::Intersect(const GpcPolygon& other) const
{
    GpcPolygon result;
    if (IsEmpty() || other.IsEmpty()) return result;
    Context c;
    Geom a = Area(c, *this);
    Geom b = Area(c, other);
    if (!a || !b) return result;
    Geom both = Wrap(c, GEOSIntersection_r(c.get(), a.get(), b.get()));
    if (both) AppendPolygons(c, both.get(), result);
    return result;
}

}  // namespace geom
