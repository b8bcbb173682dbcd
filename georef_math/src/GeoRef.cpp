/*
 * Wraps the warp and projection engines of gcs for arrays of points, and maps between UTM zones,
 * their names and longitudes. Creating a warp or projection raises an internal error when the
 * engine refuses the definition, whereas transforming reports trouble through its bool result. The
 * zone functions share Zone, which computes an entry from its index instead of keeping a table.
 */
#include <plotix_geom/GeoRef.h>

#include "GeomErrors.h"

#include <cmath>

// ------------------------------------------------------------ CGeoRef

void CGeoRef::ResetGeoRef()
{
    m_transformer = gcs::WarpTransformer();
}

void CGeoRef::RefCreateSystem(const gcs::WarpDef& def)
{
    if (!m_transformer.SetSystem(&def))
        plotix_geom::detail::RaiseInternalError(CString(u"The warp could not be created: ") + m_transformer.GetLastError(),
                                                __FILE__, __LINE__);
}

bool CGeoRef::RefForward(DPoint2* pts, int n) const
{
    if (!pts || n <= 0) return true;
    return m_transformer.TransformForward(plotix_geom::DPoint2ToVec2d(pts), n);
}

void CGeoRef::RefGetHandleInfo(gcs::WarpDef& def) const
{
    m_transformer.GetSystem(def);
}

void CGeoRef::RefComputeError(double* total, double* perPoint, int n) const
{
    if (n > 0) m_transformer.ComputeError(total, perPoint, n);
}

// ------------------------------------------------------------ CProjection

void CProjection::ProjCreateProjection(const gcs::ProjectionDef& def)
{
    m_projector.Flush();
    // Definitions with a method of 2 or lower stop after the flush: they never reach SetSystem and
    // so cannot raise the error here.
    if (def.GetMethod() > 2 && !m_projector.SetSystem(&def))
        plotix_geom::detail::RaiseInternalError(m_projector.GetLastError(), __FILE__, __LINE__);
}

bool CProjection::ProjCheckParams(const gcs::ProjectionDef& def, shr::GString& message) const
{
    return def.CheckParameters(message) == 0;
}

bool CProjection::ProjForward(DPoint2* pts, int n)
{
    m_projector.TransformForward(plotix_geom::DPoint2ToVec2d(pts), n);
    // The check has to follow the transformation, whose own return value does not decide the
    // result.
    return !m_projector.CheckUnplottableResult();
}

bool CProjection::ProjInverse(DPoint2* pts, int n)
{
    m_projector.TransformInverse(plotix_geom::DPoint2ToVec2d(pts), n);
    return !m_projector.CheckUnplottableResult();
}

bool CProjection::ProjSupportClipping() const
{
    gcs::ProjectionDef def;
    m_projector.GetSystem(def);
    return (gcs::ProjectionDef::Flags(def.GetMethod()) & 8u) != 0;
}

bool CProjection::PtsInProjection(const DPoint2* pts, int n) const
{
    // An empty array counts as inside; the first point outside ends the search.
    for (int i = 0; i < n; ++i)
        if (!m_projector.LatLonInProjection(PointToVec(pts[i]))) return false;
    return true;
}

// ------------------------------------------------------------ CProjInterface

namespace {

struct ZoneEntry {
    int zone;     // 1 to 60
    int meridian; // central meridian, whole degrees
    int south;    // hemisphere flag
};

ZoneEntry Zone(int i)
{
    // Indices 0 to 59 are the northern zones and 60 onward the southern ones: 90 gives k = 30, so
    // zone 31 south with meridian 3.
    const int k = i % 60;
    return ZoneEntry{k + 1, -177 + 6 * k, i >= 60 ? 1 : 0};
}

}  // namespace

void CProjInterface::Serialize(CArchive&) {}

void CProjInterface::AssertValid() const {}

void CProjInterface::Dump() const {}

CString CProjInterface::GetUTMZoneName(pgcs::UTMZoneType z)
{
    if (z < 0 || z >= pgcs::kUTMZoneCount) return CString();
    const ZoneEntry e = Zone(z);
    // Zones 1 to 30 have bounds at or below zero, which are negated for the name: index 0 gives
    // "Zone 01N (180 W to 174 W)".
    const int lo = e.meridian - 3, hi = e.meridian + 3;
    CString name;
    if (e.zone <= 30)
        name.Format(u"Zone %02d%s (%d W to %d W)", e.zone, CString(e.south ? u"S" : u"N"), -lo, -hi);
    else
        name.Format(u"Zone %02d%s (%d E to %d E)", e.zone, CString(e.south ? u"S" : u"N"), lo, hi);
    return name;
}

pgcs::UTMZoneType CProjInterface::GetZoneFromLon(double lon, bool south)
{
    // A zone owns its western edge but not its eastern one, so lon 6 falls in zone 32, not 31. The
    // longitude is not wrapped and is expected in [-180, 180).
    for (int i = 0; i < pgcs::kUTMZoneCount; ++i) {
        const ZoneEntry e = Zone(i);
        if (e.south == (south ? 1 : 0) && e.meridian - 3 <= lon && lon < e.meridian + 3)
            return static_cast<pgcs::UTMZoneType>(i);
    }
    return static_cast<pgcs::UTMZoneType>(0);
}
