// A calibration's transforms (source to world to map), unit conversions
// between calibration and document units, and measures of its points.
#include "CalibServices.h"
#include "CalibrationObject.h"
#include "UnitConversions.h"

#include "objects/DrawBitmapBase.h"

#include <plotix_err/MessageIds.h>
#include <plotix_geom/PolyRoutines.h>

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Messages.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

bool CCalibrationObject::ApplyWarp(DPoint2* pts, int count) const
{
    // This test comes first, so warp method 0 turns off the image equation as well; the points
    // stay untouched.
    if (m_WarpMethod == 0) return false;
    if (m_ImageEquation.m_set != 0 && m_UseImageEquation != 0) {
        ICalibDocument* doc = calibsvc::GetDocument();
        CObject* cobj = doc ? doc->GetFirstImage() : nullptr;
        Passert(cobj != nullptr);
        auto* dobj = dynamic_cast<CDrawBitmapBase*>(cobj);
        Passert(dobj != nullptr);
        // The equation works on pixel positions, so the points are turned into pixels first. This
        // happens in place: when RefForward then fails, pts no longer holds the caller's
        // coordinates.
        dobj->LogicalToPixel(pts, count);
        CGeoEquation equation = m_ImageEquation;
        return equation.RefForward(pts, count);
    }
    return m_GeoRef.RefForward(pts, count);
}

bool CCalibrationObject::SourceToWorld(DPoint2* pts, int count, bool wantDegrees, bool toMap) const
{
    // The warp's answer is dropped: with warp method 0, source coordinates go on to the map step
    // as they are. A caller that must know whether the warp worked has to call ApplyWarp itself.
    ApplyWarp(pts, count);
    return toMap ? ApplyAxesAndProjection(pts, count, wantDegrees) : false;
}

int CCalibrationObject::LogAxis(DPoint2* pts, int count, bool isX) const
{
    for (int i = 0; pts && i < count; ++i) {
        double& v = isX ? pts[i].x : pts[i].y;
        // log10 has no finite value at zero or below, so such a value is replaced: 0 gives -9,
        // while 100 gives 2. AntiLogAxis brings it back as 1e-9, not as the original.
        if (v <= 0.0) {
            v = 1e-9;
            plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_OKCANCEL,
                                                           plotix_err::FmtMsg(plotix_err::MSG_LOG_AXIS_NORMALIZED), nullptr,
                                                           plotix_err::SourceName(__FILE__), __LINE__);
        }
        v = std::log10(v);
    }
    return count;
}

void CCalibrationObject::AntiLogAxis(DPoint2* pts, int count, bool xAxis)
{
    for (int i = 0; pts && i < count; ++i) {
        double& v = xAxis ? pts[i].x : pts[i].y;
        v = std::pow(10.0, v);
    }
}

void CCalibrationObject::AntiLogPoints(DPoint2* pts, int count) const
{
    // World values are projected coordinates while the projection is active, so the axis types are
    // ignored even when they say logarithmic.
    if (m_CoordSysActive) return;
    if (m_XAxisType == AXIS_LOGARITHMIC) AntiLogAxis(pts, count, true);
    if (m_YAxisType == AXIS_LOGARITHMIC) AntiLogAxis(pts, count, false);
}

void CCalibrationObject::AntiLogWorldPoint(CCalibPoint& point) const
{
    DPoint2 world(point.m_WorldX, point.m_WorldY);
    AntiLogPoints(&world, 1);
    point.m_WorldX = world.x;
    point.m_WorldY = world.y;
}

bool CCalibrationObject::ApplyAxesAndProjection(DPoint2* pts, int count, bool degrees) const
{
    // Asking for degrees passes CALIB_LATLONG in place of the calibration's units. Only this path
    // can fail; the axis path below answers true.
    if (m_CoordSysActive)
        return m_ProjCalib.ToGeographicIfDegrees(pts, count, degrees ? CALIB_LATLONG : m_ProjCalib.GetCalibUnits());
    AntiLogPoints(pts, count);
    return true;
}

bool CCalibrationObject::ProjectedToGeographic(DPoint2* pts, int count) const
{
    return m_CoordSysActive && m_ProjCalib.ProjectedToGeographic(pts, count);
}

// ---- units

void CCalibrationObject::ToDocUnits(DPoint2* pts, int count) const
{
    const int c = m_ProjCalib.GetCalibUnits(), d = m_ProjCalib.GetDocUnits();
    // Without a projection both units are treated as lengths, and the points go from c to meters
    // and from meters to d.
    if (!m_CoordSysActive || !m_ProjCalib.HasProjection()) {
        ConvertPointsToMeters(c, pts, count);
        ConvertPointsFromMeters(d, pts, count);
        return;
    }
    if (c == d) return;
    if (c == CALIB_LATLONG) m_ProjCalib.GeographicToProjected(pts, count);
    else if (d == CALIB_LATLONG) m_ProjCalib.ProjectedToGeographic(pts, count);
}

std::vector<DPoint2> CCalibrationObject::GetDocUnitPoints(const std::vector<DPoint2>& pts) const
{
    std::vector<DPoint2> out = pts;
    ToDocUnits(out.data(), static_cast<int>(out.size()));
    return out;
}

void CCalibrationObject::DocToCalibUnits(DPoint2& pt) const
{
    const int c = m_ProjCalib.GetCalibUnits(), d = m_ProjCalib.GetDocUnits();
    if (m_UseCoordSys == 0 || m_ProjCalib.GetGCSDef().IsGeographicSystem() || c == d) return;
    if (d == CALIB_LATLONG) m_ProjCalib.GeographicToProjected(&pt, 1);
    else ConvertPointsToMeters(d, &pt, 1);
    // The point is taken as meters here whichever branch ran, so this one step serves both.
    ConvertPointsFromMeters(c, &pt, 1);
}

void CCalibrationObject::FromDocUnits(DPoint2& pt) const
{
    const int c = m_ProjCalib.GetCalibUnits(), d = m_ProjCalib.GetDocUnits();
    if (!m_CoordSysActive || !m_ProjCalib.HasProjection()) {
        ConvertPointsToMeters(d, &pt, 1);
        ConvertPointsFromMeters(c, &pt, 1);
        return;
    }
    if (c == d) return;
    if (c == CALIB_LATLONG) m_ProjCalib.ProjectedToGeographic(&pt, 1);
    else if (d == CALIB_LATLONG) m_ProjCalib.GeographicToProjected(&pt, 1);
}

// ---- measures

double CCalibrationObject::GetPolylineLength(int unit, const DPoint2* pts, int count) const
{
    if (m_CoordSysActive) return m_ProjCalib.GetPolylineLength(unit, pts, count);
    if (!pts || count <= 0) return 0.0;
    std::vector<DPoint2> copy(pts, pts + count);
    // Lengths are measured between the values the user reads: x of 1 and 3 with equal y stand for
    // 10 and 1000, a length of 990 rather than 2.
    if (m_XAxisType == AXIS_LOGARITHMIC) AntiLogAxis(copy.data(), count, true);
    if (m_YAxisType == AXIS_LOGARITHMIC) AntiLogAxis(copy.data(), count, false);
    // A unit of 0 on either side leaves the length in the calibration's own units.
    if (unit != 0 && m_Units != 0) {
        if (m_Units != CALIB_METER) ConvertPointsToMeters(m_Units, copy.data(), count);
        ConvertPointsFromMeters(unit, copy.data(), count);
    }
    return LineSegDist(copy.data(), count);
}

double CCalibrationObject::GetSourcePerWorldScale() const
{
    if (!IsCalibrated()) return 1.0;
    const CCalibPoint a = GetPoint(0), b = GetPoint(1);
    DPoint2 world[2] = {{a.m_WorldX, a.m_WorldY}, {b.m_WorldX, b.m_WorldY}};
    // Entered degrees go to calibration space first, so that the distance is not measured in
    // degrees.
    if (m_CoordSysActive && m_ProjCalib.GetCalibUnits() == CALIB_LATLONG) m_ProjCalib.WorldToCalibSpace(world, 2);
    const double s = std::hypot(a.m_SrcX - b.m_SrcX, a.m_SrcY - b.m_SrcY);
    const double w = std::hypot(world[0].x - world[1].x, world[0].y - world[1].y);
    // Sources (0, 0) and (300, 400) over worlds (0, 0) and (3, 4) give 500 / 5 = 100.
    return s / w;
}

void CCalibrationObject::GetWorldExtents(DRect& out) const
{
    const int n = GetNumPoints();
    if (n == 0) return;
    std::vector<DPoint2> world;
    world.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) world.emplace_back(m_Points[static_cast<std::size_t>(i)].m_WorldX, m_Points[static_cast<std::size_t>(i)].m_WorldY);
    // All points are converted before the bounds are taken, since a projection can make another
    // point the outermost one.
    m_ProjCalib.WorldToCalibSpace(world.data(), n);
    double left = DBL_MAX, top = -DBL_MAX, right = -DBL_MAX, bottom = DBL_MAX;
    for (const DPoint2& p : world) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    out.Set(left, top, right, bottom);
}

bool CCalibrationObject::GetSuggestedLimits(DRect& out) const
{
    const int n = GetNumPoints();
    if (n == 0) return false;
    const auto& pts = m_Points;
    // Indices are kept rather than values, since the source positions of the extreme points decide
    // the axis direction below.
    int iMinX = 0, iMaxX = 0, iMinY = 0, iMaxY = 0;
    for (int i = 1; i < n; ++i) {
        const CCalibPoint& p = pts[static_cast<std::size_t>(i)];
        if (p.m_WorldX < pts[static_cast<std::size_t>(iMinX)].m_WorldX) iMinX = i;
        if (p.m_WorldX > pts[static_cast<std::size_t>(iMaxX)].m_WorldX) iMaxX = i;
        if (p.m_WorldY < pts[static_cast<std::size_t>(iMinY)].m_WorldY) iMinY = i;
        if (p.m_WorldY > pts[static_cast<std::size_t>(iMaxY)].m_WorldY) iMaxY = i;
    }
    const CCalibPoint &pMinX = pts[static_cast<std::size_t>(iMinX)], &pMaxX = pts[static_cast<std::size_t>(iMaxX)];
    const CCalibPoint &pMinY = pts[static_cast<std::size_t>(iMinY)], &pMaxY = pts[static_cast<std::size_t>(iMaxY)];
    double minX = pMinX.m_WorldX, maxX = pMaxX.m_WorldX, minY = pMinY.m_WorldY, maxY = pMaxY.m_WorldY;
    if (m_CoordSysActive) {
        // Equal extremes leave no range to take a tenth of, so the range is stretched to the pole
        // on the value's side of the equator: 40 becomes 40 to 90, and the margin of 5 then gives
        // 35 to 95, cut to 90 below.
        if (minY == maxY) (minY < 0 ? minY : maxY) = minY < 0 ? -90.0 : 90.0;
        if (minX == maxX) (minX < 0 ? minX : maxX) = minX < 0 ? -180.0 : 180.0;
    }
    const ICalibDocument* doc = calibsvc::GetDocument();
    // The axis runs backwards when the smallest world value lies at the larger source coordinate.
    // Without a projection, x from 100 to 200 with a margin of 10 then gives left 210 and right
    // 90.
    const bool reverseX = pMinX.m_SrcX > pMaxX.m_SrcX;
    const bool reverseY = pMinY.m_SrcY > pMaxY.m_SrcY && !(doc && doc->HasBackdropImage());
    // A logarithmic axis gets no margin, which could push a limit to zero or below: 1 to 1000
    // would start at 1 - 99.9 = -98.9.
    const double mx = (m_XAxisType == AXIS_LOGARITHMIC && !m_CoordSysActive) ? 0.0 : (maxX - minX) / 10.0;
    const double my = (m_YAxisType == AXIS_LOGARITHMIC && !m_CoordSysActive) ? 0.0 : (maxY - minY) / 10.0;
    double left = reverseX ? maxX + mx : minX - mx;
    double right = reverseX ? minX - mx : maxX + mx;
    double top = reverseY ? minY - my : maxY + my;
    double bottom = reverseY ? maxY + my : minY - my;
    if (m_CoordSysActive) {
        left = std::max(left, -180.0);
        right = std::min(right, 180.0);
        top = std::min(top, 90.0);
        bottom = std::max(bottom, -90.0);
    }
    out.Set(left, top, right, bottom);
    return true;
}
