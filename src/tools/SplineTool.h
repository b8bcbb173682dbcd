// The spline polyline and spline polygon tools. A press starts the input
// of control points (DigitizeSplinePoints), a private loop in which clicks
// add points while the rubber band shows the curve through the cursor; Up
// and Down try other tensions, Alt snaps the direction from the last point.
// Enter, a double-click or the loss of the mouse keep the points, Esc drops
// them. The new object has 10 samples of the curve per control point at
// tension 0.01 and keeps its control points for the reshape.
#pragma once

#include "doc/Tool.h"

#include <mfc/Geometry.h>

#include <vector>

class CPlotixView;
class CDrawObject;

constexpr UINT ID_SPLINE_CURVE_TOOL = 32784;
constexpr UINT ID_SPLINE_AREA_TOOL = 32785;

namespace spline {

// Samples of the curve per control point, and the tension of new objects.
constexpr int kSamplesPerPoint = 10;
constexpr double kObjectTension = 0.01;

// The Alt rule: the point moved onto the horizontal, the vertical or the
// 45 degree diagonal through the last control point.
CPoint SnapDirection(const CPoint& last, const CPoint& point);

// The control points' input loop from the start point (logical units);
// the kept points (none when the input was dropped). The tool id 32785
// makes the curve closed.
std::vector<CPoint> DigitizeSplinePoints(CPlotixView* view, UINT flags, const CPoint& start, UINT toolId,
                                         double tension);

// The objects of the control points: a spline polyline (at least 3 points)
// or a spline polygon (closed first); null when none can be made. A polygon
// of no area is reported (MSG_NO_POLYGON_AREA).
CDrawObject* MakeSplinePolyline(CPlotixView* view, const std::vector<CPoint>& controls, double tension);
CDrawObject* MakeSplinePolygon(CPlotixView* view, std::vector<CPoint> controls, double tension);

}  // namespace spline

class CSplineToolBase : public CTool {
public:
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    bool OnCommand(CPlotixView* view, UINT id) override;

    double GetTension() const { return m_tension; }

protected:
    explicit CSplineToolBase(UINT toolId);
    // The object of the control points (null when none is made).
    virtual CDrawObject* MakeObject(CPlotixView* view, const std::vector<CPoint>& controls) = 0;

    double m_tension = spline::kObjectTension;
};

class CSplineCurveTool : public CSplineToolBase {
public:
    explicit CSplineCurveTool(UINT toolId = ID_SPLINE_CURVE_TOOL) : CSplineToolBase(toolId) {}

protected:
    CDrawObject* MakeObject(CPlotixView* view, const std::vector<CPoint>& controls) override;
};

class CSplineAreaTool : public CSplineToolBase {
public:
    explicit CSplineAreaTool(UINT toolId = ID_SPLINE_AREA_TOOL) : CSplineToolBase(toolId) {}

protected:
    CDrawObject* MakeObject(CPlotixView* view, const std::vector<CPoint>& controls) override;
};
