// Spline sampling of a point sequence in logical units: the digitizing
// tools' rubber band and new spline objects, the reshape's preview, the
// reshape of spline objects and line smoothing take their curves from here.
// Each call checks its input (failures are internal errors), hands the
// points to the base library's spline and copies the samples back.
#pragma once

#include <plotix_geom/DPoint2.h>
#include <winapi/wintypes.h>

// True with `nOut` samples of the curve through the `nIn` control points
// (at least 2, 3 when closed) with the tension in [0, 1]; false, with the
// samples untouched, when the library gives no curve. A closed curve whose
// last point repeats its first (a closed outline) takes that point once.
bool CalcSpline(const DPoint2* pIn, int nIn, bool bClosed, DPoint2* pOut, int nOut, double Tension);
bool CalcSpline(const POINT* pIn, int nIn, bool bClosed, DPoint2* pOut, int nOut, double Tension);
// Integer samples are truncated toward zero.
bool CalcSpline(const POINT* pIn, int nIn, bool bClosed, POINT* pOut, int nOut, double Tension);
