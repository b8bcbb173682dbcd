// The checks of a calibration's control points and the georeference built
// from the points in use.
#include "CalibrationObject.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <algorithm>
#include <cmath>

namespace {

// The gap between 1.0 and the next larger double. ArePointsCollinear multiplies it by a squared
// extent, so it works as a relative limit, whatever the unit of the coordinates.
constexpr double kCollinearTolerance = 2.220446049250313e-16;  // 2^-52

void WarnCalibration(const CString& text, int line)
{
    plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, text, nullptr,
                                                   plotix_err::SourceName(__FILE__), line);
}

[[noreturn]] void Fail(const CString& text, int line)
{
    plotix_err::CErrorReporter::Instance().Throw(text, nullptr, plotix_err::SourceName(__FILE__), line);
}

bool Finite(const CCalibPoint& p)
{
    return std::isfinite(p.m_SrcX) && std::isfinite(p.m_SrcY) && std::isfinite(p.m_WorldX) && std::isfinite(p.m_WorldY);
}

// The first point in use with a coordinate that is not a finite number; -1 for none.
int FirstNonFinite(int n, const CCalibPoint* pts)
{
    for (int i = 0; i < n; ++i)
        if (pts[i].m_InUse && !Finite(pts[i])) return i;
    return -1;
}

int CountInUse(int n, const CCalibPoint* pts)
{
    // A negative n counts as zero; without the max the end pointer would lie before the start.
    return static_cast<int>(std::count_if(pts, pts + std::max(n, 0), [](const CCalibPoint& p) { return p.m_InUse; }));
}

CString NonFiniteText(int index)
{
    CString s;
    s.Format(u"Calibration point %i has a coordinate that is not a finite number.", index + 1);
    return s;
}

// The outcome of the checks shared by the warning, the silent and the
// throwing forms: empty when they pass, else the message of the first failure.
CString FirstProblem(int n, const CCalibPoint* pts, int xType, int yType)
{
    // Finiteness comes first because the later tests mislead on NaN: area > threshold is false for
    // NaN, which would read as collinear. The order also decides which message a set with several
    // problems gets.
    const int bad = FirstNonFinite(n, pts);
    if (bad >= 0) return NonFiniteText(bad);
    if (!CheckLogAxisValues(n, pts, xType, yType)) return plotix_err::FmtMsg(plotix_err::MSG_LOG_AXIS_CALIB_NOT_POSITIVE);
    int i = 0, j = 0;
    // True means no equal pair, and i and j are then left alone. On false they hold zero-based
    // indices, so points 0 and 2 are reported as 1 and 3.
    if (!FindEqualCalibPoints(n, pts, i, j)) return plotix_err::FmtMsg(plotix_err::MSG_CALIB_POINTS_EQUAL, i + 1, j + 1);
    if (AreCalibPointsCollinear(n, pts)) return plotix_err::FmtMsg(plotix_err::MSG_CALIB_POINTS_COLLINEAR);
    return CString();
}

}  // namespace

bool CheckLogAxisValues(int n, const CCalibPoint* pts, int xType, int yType)
{
    for (int i = 0; i < n; ++i) {
        if (!pts[i].m_InUse) continue;
        // The snapping is done on a copy, so the caller's points stay as they were.
        CCalibPoint p = pts[i];
        p.SnapTinyWorldValues();
        if (!p.IsValidOnLogAxes(xType, yType)) return false;
    }
    return true;
}

bool FindEqualCalibPoints(int n, const CCalibPoint* pts, int& i, int& j)
{
    // Compares each pair of points in use once and stops at the first match. Both sides are
    // snapped first, so values that become equal by snapping count as equal.
    for (int a = 0; a < n; ++a) {
        if (!pts[a].m_InUse) continue;
        CCalibPoint pa = pts[a];
        pa.SnapTinyWorldValues();
        for (int b = a + 1; b < n; ++b) {
            if (!pts[b].m_InUse) continue;
            CCalibPoint pb = pts[b];
            pb.SnapTinyWorldValues();
            if (!pa.IsDistinctFrom(pb)) {
                i = a;
                j = b;
                return false;
            }
        }
    }
    return true;
}

bool ArePointsCollinear(const std::vector<DPoint2>& pts, double tolerance)
{
    // Covers the empty vector too, for which the minmax iterators below could not be dereferenced.
    if (pts.size() <= 2) return true;
    // As a combined minimum/maximum search: the first smallest, the last largest.
    const auto [minX, maxX] =
        std::minmax_element(pts.begin(), pts.end(), [](const DPoint2& a, const DPoint2& b) { return a.x < b.x; });
    const auto [minY, maxY] =
        std::minmax_element(pts.begin(), pts.end(), [](const DPoint2& a, const DPoint2& b) { return a.y < b.y; });
    const double dx = std::fabs(maxX->x - minX->x), dy = std::fabs(maxY->y - minY->y);
    // The extremes along the longer axis define the test line. For (0,0), (10,0) and (5,1), dx is
    // 10 and dy is 1, so a is (0,0), b is (10,0) and the threshold is about 2.2e-14.
    DPoint2 a = *minX, b = *maxX;
    double threshold = dx * dx * tolerance;
    if (dy > dx) {
        a = *minY;
        b = *maxY;
        threshold = dy * dy * tolerance;
    }
    for (const DPoint2& p : pts) {
        // The area of the triangle a, b, p. In the example above, (5,1) gives |0*(0-1) + 10*(1-0)
        // + 5*(0-0)| / 2 = 5, far over the threshold, so the points are not collinear. If all
        // points coincide, areas and threshold are both 0 and the answer is true.
        const double area = std::fabs(a.x * (b.y - p.y) + b.x * (p.y - a.y) + p.x * (a.y - b.y)) / 2.0;
        if (area > threshold) return false;
    }
    return true;
}

bool AreCalibPointsCollinear(int n, const CCalibPoint* pts)
{
    if (n < 3) return false;
    std::vector<DPoint2> sources, worlds;
    for (int i = 0; i < n; ++i) {
        if (!pts[i].m_InUse) continue;
        sources.emplace_back(pts[i].m_SrcX, pts[i].m_SrcY);
        worlds.emplace_back(pts[i].m_WorldX, pts[i].m_WorldY);
    }
    // One degenerate side is enough to fail: points spread out in the source but lined up in the
    // world cannot fix a warp, nor the other way round.
    return ArePointsCollinear(sources, kCollinearTolerance) || ArePointsCollinear(worlds, kCollinearTolerance);
}

bool ValidateCalibPoints(int n, const CCalibPoint* pts, int warpMethod, int xType, int yType)
{
    if (n <= 0 || !pts) return false;
    const CString problem = FirstProblem(n, pts, xType, yType);
    if (!problem.IsEmpty()) {
        WarnCalibration(problem, __LINE__);
        return false;
    }
    const auto method = static_cast<gcs::WarpMethod>(warpMethod);
    const unsigned required = gcs::WarpDef::RequiredControls(method);
    const int inUse = CountInUse(n, pts);
    if (static_cast<unsigned>(inUse) < required) {
        WarnCalibration(plotix_err::FmtMsg(u"Calibration warp method '%s' requires %u control points and this document only has %d.",
                                gcs::WarpDef::MethodName(method), required, inUse),
             __LINE__);
        return false;
    }
    return true;
}

bool IsValidCalibPointSet(int n, const CCalibPoint* pts, int xType, int yType)
{
    // The number of points that a warp method needs is not part of this answer;
    // ValidateCalibPoints and ValidateOrThrow test that.
    return n > 0 && pts && FirstProblem(n, pts, xType, yType).IsEmpty();
}

void CCalibrationObject::ValidateOrThrow() const
{
    const int n = GetNumPoints();
    // An empty set passes here; BuildGeoRef turns it away with its own n <= 0 test.
    if (n == 0) return;
    const CString problem = FirstProblem(n, m_Points.data(), m_XAxisType, m_YAxisType);
    if (!problem.IsEmpty()) Fail(problem, __LINE__);
    if (static_cast<unsigned>(CountInUse(n, m_Points.data())) <
        gcs::WarpDef::RequiredControls(static_cast<gcs::WarpMethod>(m_WarpMethod)))
        Fail(u"Warp method requires more control points.", __LINE__);
}

bool CCalibrationObject::BuildGeoRef(int warpMethod, bool strict)
{
    // Cleared before the first test, so an early return leaves no old georeference or error text
    // behind.
    m_GeoRef.ResetGeoRef();
    m_GeoRefError = CString();
    if (m_WarpMethod == 0) return false;
    const int n = GetNumPoints();
    if (strict) ValidateOrThrow();
    else if (!ValidateCalibPoints(n, m_Points.data(), m_WarpMethod, m_XAxisType, m_YAxisType)) return false;
    if (n <= 0) return false;

    // The world positions of the points in use into calibration space, in one batch.
    std::vector<int> used;
    std::vector<DPoint2> world;
    for (int j = 0; j < n; ++j) {
        const CCalibPoint& p = m_Points[static_cast<std::size_t>(j)];
        if (!p.m_InUse) continue;
        used.push_back(j);
        world.emplace_back(p.m_WorldX, p.m_WorldY);
    }
    bool converted = true;
    if (m_CoordSysActive) {
        converted = m_ProjCalib.WorldToCalibSpace(world.data(), static_cast<int>(world.size()));
    } else {
        for (DPoint2& w : world) {
            // A world value of 1000 becomes 3. A value at or below zero has no logarithm and
            // becomes 0.
            if (m_XAxisType == AXIS_LOGARITHMIC) w.x = w.x > 0 ? std::log10(w.x) : 0.0;
            if (m_YAxisType == AXIS_LOGARITHMIC) w.y = w.y > 0 ? std::log10(w.y) : 0.0;
        }
    }
    // Walks all points and the batch together: used is ascending, so k moves on only when its
    // entry equals j. With points 0 and 2 in use, used is {0, 2}; at j = 1 the entry is 2, so
    // point 1 keeps its plain world position and k stays at 1.
    for (int j = 0, k = 0; j < n; ++j) {
        CCalibPoint p = GetPoint(j);
        const bool inUse = k < static_cast<int>(used.size()) && used[static_cast<std::size_t>(k)] == j;
        p.m_CalcX = inUse ? world[static_cast<std::size_t>(k)].x : p.m_WorldX;
        p.m_CalcY = inUse ? world[static_cast<std::size_t>(k)].y : p.m_WorldY;
        if (inUse) ++k;
        SetPoint(j, p);
    }
    if (!ValidateCalibPoints(n, m_Points.data(), m_WarpMethod, m_XAxisType, m_YAxisType)) return false;
    if (used.size() <= 2) return false;

    gcs::WarpDef def;
    def.SetNumControlPoints(static_cast<int>(used.size()));
    for (std::size_t i = 0; i < used.size(); ++i) {
        const CCalibPoint& p = m_Points[static_cast<std::size_t>(used[i])];
        def.ReplaceSourcePoint(static_cast<int>(i), p.m_SrcX, p.m_SrcY);
        def.ReplaceDestinationPoint(static_cast<int>(i), p.m_CalcX, p.m_CalcY);
    }
    def.SetMethod(static_cast<gcs::WarpMethod>(warpMethod));
    CString reason;
    // A failed conversion is reported only here, after the computed positions have been stored,
    // and it takes precedence over the warp's own validation.
    if (!converted) reason = u"A calibration point's world position cannot be converted into the coordinate system.";
    else if (!def.Validate(reason) && reason.IsEmpty()) reason = u"The warp cannot be fitted to the calibration points.";
    if (!reason.IsEmpty()) {
        m_GeoRefError = reason;
        // With strict set, a failure at this stage gives the caller false and m_GeoRefError,
        // without a warning.
        if (!strict) WarnCalibration(reason, __LINE__);
        return false;
    }
    m_GeoRef.RefCreateSystem(def);
    m_ProjCalib.SetWarpDef(def);
    return true;
}

bool CCalibrationObject::IsCalibrated() const
{
    return (m_ImageEquation.m_set != 0 && m_UseImageEquation != 0) || m_GeoRef.IsInstalled();
}

void CCalibrationObject::ComputeError(double* rms, double* errors, int n) const
{
    m_GeoRef.RefComputeError(rms, errors, n);
}
