/*
 * Describes ellipsoids by semimajor axis and flattening, keeps the list of known ones, and
 * measures lengths and areas on them with the geodesic library. The list is built once, at the
 * first call of Instance: the program's own table comes first, then the EPSG ellipsoids of PROJ's
 * database. The find methods give an index or -1, and Get turns an index outside the list into
 * null. The measuring functions take points in degrees, longitude in x, and skip unusable ones.
 */
#include <crskernel/Ellipsoid.h>

#include "ProjText.h"

#include <crskernel/ProjContext.h>

#include <geodesic.h>
#include <proj.h>

#include <cmath>

namespace gcs {

namespace {

// Flattening of an ellipsoid given by its two radii.
double FromRadii(double a, double b)
{
    // For Modified Airy, (6377340.189 - 6356034.446) / 6377340.189 is about 0.0033408, or 1 /
    // 299.325.
    return (a - b) / a;
}

// The program's own ellipsoids, which lead the list in this order.
const std::vector<EllipsoidDef>& OwnEllipsoids()
{
    // The full list starts as a copy of this table, so an index found by FindOwnByName is also
    // valid in the full list.
    static const std::vector<EllipsoidDef> own = {
        EllipsoidDef(u"WGS 84", "WGS84", 6378137.0, 1.0 / 298.257223563),
        EllipsoidDef(u"GRS 1980", "GRS80", 6378137.0, 1.0 / 298.257222101),
        EllipsoidDef(u"Clark 1866", "clrk66", 6378206.4, 1.0 / 294.9786982),
        EllipsoidDef(u"Clarke 1880", "clrk80", 6378249.145, 1.0 / 293.4663),
        EllipsoidDef(u"International 1924", "intl", 6378388.0, 1.0 / 297.0),
        EllipsoidDef(u"Bessel 1841", "bessel", 6377397.155, 1.0 / 299.1528128),
        EllipsoidDef(u"Airy 1830", "airy", 6377563.396, 1.0 / 299.3249646),
        EllipsoidDef(u"Modified Airy", "mod_airy", 6377340.189, FromRadii(6377340.189, 6356034.446)),
        EllipsoidDef(u"Australian National 1965", "aust_SA", 6378160.0, 1.0 / 298.25),
        EllipsoidDef(u"Everest 1830", "evrst30", 6377276.345, 1.0 / 300.8017),
        EllipsoidDef(u"GRS 1967", "GRS67", 6378160.0, 1.0 / 298.2471674270),
        EllipsoidDef(u"Helmert 1906", "helmert", 6378200.0, 1.0 / 298.3),
        EllipsoidDef(u"Hough 1960", "hough", 6378270.0, 1.0 / 297.0),
        EllipsoidDef(u"Krassovsky 1940", "krass", 6378245.0, 1.0 / 298.3),
        EllipsoidDef(u"WGS 72", "WGS72", 6378135.0, 1.0 / 298.26),
        EllipsoidDef(u"Sphere (radius 6370997 m)", "sphere", 6370997.0, 0.0),
    };
    return own;
}

}  // namespace

EllipsoidDef::EllipsoidDef(const shr::GString& name, std::string token, double majorRadius, double flattening)
    : m_name(name), m_token(std::move(token)), m_a(majorRadius), m_f(flattening)
{
}

int EllipsoidDef::CheckParameters(shr::GString& message) const
{
    if (!(std::isfinite(m_a) && m_a > 0.0)) {
        message = u"The ellipsoid's semimajor axis must be greater than 0.";
        return 1;
    }
    // The negated form also refuses NaN, for which both comparisons are false.
    if (!(m_f >= 0.0 && m_f < 1.0)) {
        message = u"The ellipsoid's flattening must be at least 0 and below 1.";
        return 1;
    }
    return 0;
}

std::string EllipsoidDef::ProjTerms() const
{
    shr::GString reason;
    if (CheckParameters(reason) != 0) return std::string();
    // A sphere has no finite inverse flattening, and 1.0 / m_f below would divide by zero, so it
    // is given by its radius alone.
    if (m_f == 0.0) return "+R=" + detail::Number(m_a);
    return "+a=" + detail::Number(m_a) + " +rf=" + detail::Number(1.0 / m_f);
}

GCSKnownEllipsoidsList::GCSKnownEllipsoidsList() : m_ellipsoids(OwnEllipsoids())
{
    AddDatabaseEllipsoids();
}

void GCSKnownEllipsoidsList::AddDatabaseEllipsoids()
{
    // The EPSG ellipsoids of PROJ's database follow the program's own,
    // keyed "EPSG:<code>"; a name or figure the list holds already is not
    // added again.
    PJ_CONTEXT* ctx = ProjContext();
    // The final 0 leaves out deprecated entries. A null result simply ends the loop before its
    // first pass.
    PROJ_STRING_LIST codes = proj_get_codes_from_database(ctx, "EPSG", PJ_TYPE_ELLIPSOID, 0);
    for (PROJ_STRING_LIST c = codes; c && *c; ++c) {
        PJ* e = proj_create_from_database(ctx, "EPSG", *c, PJ_CATEGORY_ELLIPSOID, 0, nullptr);
        if (!e) continue;
        double a = 0, b = 0, rf = 0;
        int computed = 0;
        const char* name = proj_get_name(e);
        const bool ok = proj_ellipsoid_get_parameters(ctx, e, &a, &b, &computed, &rf) != 0;
        // The name belongs to the PROJ object, so it is copied before that object is destroyed.
        const std::string text = name ? name : "";
        proj_destroy(e);
        // Earth-sized figures only: the database also lists other bodies.
        if (!ok || text.empty() || !(a > 6.0e6 && a < 6.5e6)) continue;
        const EllipsoidDef candidate(shr::GString::FromUtf8(text), std::string("EPSG:") + *c, a, rf > 0 ? 1.0 / rf : 0.0);
        bool known = false;
        // Entries added by earlier passes are compared as well, so the database's own repeats are
        // dropped too. The tolerance is tight enough to keep near twins apart: WGS 84 and GRS 1980
        // share a radius, but their flattenings differ by about 1.6e-11.
        for (const EllipsoidDef& have : m_ellipsoids)
            known = known || have.GetName() == candidate.GetName() ||
                    (have.GetMajorRadius() == a && std::fabs(have.GetFlattening() - candidate.GetFlattening()) < 1e-12);
        if (!known) m_ellipsoids.push_back(candidate);
    }
    proj_string_list_destroy(codes);
}

const GCSKnownEllipsoidsList& GCSKnownEllipsoidsList::Instance()
{
    static const GCSKnownEllipsoidsList list;
    return list;
}

const EllipsoidDef* GCSKnownEllipsoidsList::Get(int index) const
{
    return index >= 0 && index < GetCount() ? &m_ellipsoids[static_cast<std::size_t>(index)] : nullptr;
}

shr::GString GCSKnownEllipsoidsList::EnumName(int index) const
{
    const EllipsoidDef* e = Get(index);
    return e ? e->GetName() : shr::GString();
}

int GCSKnownEllipsoidsList::FindByName(const shr::GString& name) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_ellipsoids[static_cast<std::size_t>(i)].GetName() == name) return i;
    return -1;
}

int GCSKnownEllipsoidsList::FindOwnByName(const shr::GString& name)
{
    const std::vector<EllipsoidDef>& own = OwnEllipsoids();
    for (std::size_t i = 0; i < own.size(); ++i)
        if (own[i].GetName() == name) return static_cast<int>(i);
    return -1;
}

int GCSKnownEllipsoidsList::FindByToken(const std::string& token) const
{
    // Without this test an empty token would match an entry that has no token.
    if (token.empty()) return -1;
    for (int i = 0; i < GetCount(); ++i)
        if (m_ellipsoids[static_cast<std::size_t>(i)].GetToken() == token) return i;
    return -1;
}

namespace {

geod_geodesic GeodesicOf(const EllipsoidDef& ellipsoid)
{
    geod_geodesic g{};
    shr::GString unusable;
    // An empty or invalid ellipsoid is measured as WGS 84, so callers get a figure rather than an
    // error.
    if (ellipsoid.IsEmpty() || ellipsoid.CheckParameters(unusable) != 0)
        geod_init(&g, 6378137.0, 1.0 / 298.257223563);
    else
        geod_init(&g, ellipsoid.GetMajorRadius(), ellipsoid.GetFlattening());
    return g;
}

bool Usable(const shr::Vec2d& p)
{
    // Longitude only has to be finite, while a latitude beyond a pole makes the point unusable.
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.y) <= 90.0;
}

}  // namespace

double GeodesicLength(const EllipsoidDef& ellipsoid, const shr::Vec2d* pts, int count)
{
    if (!pts || count < 2) return 0.0;
    const geod_geodesic g = GeodesicOf(ellipsoid);
    double length = 0.0;
    for (int i = 1; i < count; ++i) {
        // An unusable point drops both segments that touch it, and the gap is not bridged: a good,
        // a bad and a good point give 0.
        if (!Usable(pts[i - 1]) || !Usable(pts[i])) continue;
        double s12 = 0.0;
        // The library takes latitude before longitude, hence y before x.
        geod_inverse(&g, pts[i - 1].y, pts[i - 1].x, pts[i].y, pts[i].x, &s12, nullptr, nullptr);
        length += s12;
    }
    return length;
}

double GeodesicRingArea(const EllipsoidDef& ellipsoid, const shr::Vec2d* pts, int count)
{
    if (!pts || count < 3) return 0.0;
    const geod_geodesic g = GeodesicOf(ellipsoid);
    geod_polygon polygon{};
    geod_polygon_init(&polygon, 0);
    // Counts the points really handed over, since skipped ones could leave fewer than the three a
    // ring needs.
    int used = 0;
    for (int i = 0; i < count; ++i) {
        // a closed ring repeats its first point at the end
        if (i == count - 1 && count > 3 && pts[i].x == pts[0].x && pts[i].y == pts[0].y) break;
        if (!Usable(pts[i])) continue;
        // Unlike in GeodesicLength, the neighbours of a skipped point are joined directly. The
        // library adds the closing edge itself.
        geod_polygon_addpoint(&g, &polygon, pts[i].y, pts[i].x);
        ++used;
    }
    if (used < 3) return 0.0;
    // A counterclockwise ring gives a positive area and a clockwise one a negative area, in square
    // metres.
    double area = 0.0;
    // signed, and not folded into the range of the other side of the globe
    geod_polygon_compute(&g, &polygon, 0, 1, &area, nullptr);
    return area;
}

}  // namespace gcs
