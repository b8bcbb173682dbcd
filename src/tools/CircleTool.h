// The circle tool: a circle from its centre and a point on it, or from
// three points on it, stored as a polygon with a vertex every `angle step`
// degrees. While it lives the tablet's stream mode is off.
#pragma once

#include "DigitizeSupport.h"
#include "doc/Tool.h"

#include <mfc/Collections.h>
#include <plotix_geom/DPoint2.h>

#include <array>

class CCircleTool : public CTool {
public:
    enum Mode { CENTER_RADIUS = 0, THREE_POINTS = 1 };

    // A step of 0 degrees is taken as 1: every circle needs a step.
    CCircleTool(int mode, float angleStep);
    ~CCircleTool() override;

    void OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonDblClk(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnRButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    bool OnCommand(CPlotixView* view, UINT id) override;
    void OnTabletPoint(CPlotixView* view, const DPoint2& tabletPoint, int function) override;
    void DrawOverlay(GraphicsPX& g) override;

    // The centre and radius of the circle through the three input points;
    // false when they lie on one line.
    bool CircleFromThreePoints();
    // The vertices of the circle (at least a positive radius).
    void BuildCircle();
    // Creates the polygon and goes on with the next circle or ends the tool.
    void FinishCircle(CPlotixView* view);

    int GetMode() const { return m_Mode; }
    float GetAngleStep() const { return m_AngleStep; }
    int GetInputCount() const { return m_InputCount; }
    const DPoint2& GetCenter() const { return m_Center; }
    double GetRadius() const { return m_Radius; }
    const CArray<CPoint>& GetVertices() const { return m_pts; }
    void SetCircle(const DPoint2& center, double radius)
    {
        m_Center = center;
        m_Radius = radius;
    }
    void SetInputPoints(const CPoint& p0, const CPoint& p1, const CPoint& p2) { m_InputPts = {p0, p1, p2}; }

private:
    void ShowFirstPrompt(CPlotixView* view);
    void ClearMarks(CPlotixView* view);

    int m_Mode;
    DPoint2 m_Center;
    DPoint2 m_RadiusPoint;
    double m_Radius = 1.0;
    float m_AngleStep;
    std::array<CPoint, 3> m_InputPts{};
    int m_InputCount = 0;
    CArray<CPoint> m_pts;
    CArray<DPoint2> m_MapPts;
    digitize::StreamModeOff m_StreamOff;
    // The points taken for the circle in progress, marked in red.
    CArray<CPoint> m_Marks;
};

// The intersection of the line through p1, p2 with the line through p3,
// p4; false for parallel lines.
bool LineIntersection(const DPoint2& p1, const DPoint2& p2, const DPoint2& p3, const DPoint2& p4, DPoint2& out);
