/*
 * Converts axis bounds and scales between stored and shown form without keeping state. A scale is
 * units per page length, so when bounds move between log10 and real values the scale is multiplied
 * by the ratio of the extents, and the axis keeps its length on the page. Call LogBoundsValid
 * before ToLog, which takes logarithms unchecked.
 */
#include "LimitScale.h"

#include "CalibrationObject.h"

#include <cmath>

namespace limitscale {

bool IsLogAxis(const CCalibrationObject& calib, bool xAxis)
{
    return !calib.m_CoordSysActive && (xAxis ? calib.m_XAxisType : calib.m_YAxisType) == AXIS_LOGARITHMIC;
}

void FromLog(double& lo, double& hi, double& scale)
{
    const double a = std::pow(10.0, lo), b = std::pow(10.0, hi);
    // Must run before lo and hi are overwritten. For lo 0, hi 2 and scale 0.5, a is 1 and b is
    // 100, so the scale becomes 0.5 * 99 / 2 = 24.75; the length is 4 before and after.
    if (hi != lo) scale = scale * (b - a) / (hi - lo);
    lo = a > 0 ? a : kLogAxisFloor;
    hi = b > 0 ? b : kLogAxisFloor;
}

void ToLog(double& lo, double& hi, double& scale)
{
    const double a = std::log10(lo), b = std::log10(hi);
    if (hi != lo) scale = scale * (b - a) / (hi - lo);
    lo = a;
    hi = b;
}

bool LogBoundsValid(const CCalibrationObject& calib, const Values& v)
{
    if (IsLogAxis(calib, true) && (v.xmin <= 0 || v.xmax <= 0)) return false;
    if (IsLogAxis(calib, false) && (v.ymin <= 0 || v.ymax <= 0)) return false;
    return true;
}

double ScalePerPageUnit(double perInch, bool centimetrePage)
{
    return centimetrePage ? perInch / kCentimetresPerInch : perInch;
}

double ScalePerInch(double perPageUnit, bool centimetrePage)
{
    return centimetrePage ? perPageUnit * kCentimetresPerInch : perPageUnit;
}

double AxisLength(double lo, double hi, double scale) { return std::fabs((hi - lo) / scale); }

double ScaleForLength(double lo, double hi, double length) { return std::fabs(hi - lo) / length; }

void CalibrationLimits(const CCalibrationObject& calib, DRect& r)
{
    if (calib.m_CoordSysActive) calib.GetWorldExtents(r);
    else calib.GetSuggestedLimits(r);
}

void FloorLogBounds(const CCalibrationObject& calib, DRect& r)
{
    auto floor = [](double& v) {
        if (v <= 0) v = kLogAxisFloor;
    };
    if (IsLogAxis(calib, true)) floor(r.left), floor(r.right);
    if (IsLogAxis(calib, false)) floor(r.top), floor(r.bottom);
}

}  // namespace limitscale
