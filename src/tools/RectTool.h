// The rectangle tool: an axis-parallel rectangle from two opposite
// corners, dragged with the mouse, clicked with it one corner after the
// other, or given as two tablet points, stored as a polygon of five
// vertices. While it lives the tablet's stream mode is
// off.
#pragma once

#include "DigitizeSupport.h"
#include "doc/Tool.h"

#include <mfc/Collections.h>
#include <plotix_geom/DPoint2.h>

class CPlotixView;

// The rubber rectangle of a drag, in client pixels. Each change of it is
// checked against the client area: a side beyond it scrolls the view one
// line towards the side's corner.
class CPlotixRectTrack {
public:
    void Start(const CPoint& client);
    void MoveTo(CPlotixView* view, const CPoint& client);
    bool IsTracking() const { return m_bTracking; }
    // Ends the drag: the rectangle (not normalized).
    CRect Stop();
    const CRect& GetRect() const { return m_Rect; }
    // The corner the view scrolls towards when the rectangle leaves the
    // client area; false when it lies inside.
    static bool ScrollPoint(const CRect& rect, const CRect& client, CPoint& point);

private:
    CRect m_Rect;
    bool m_bTracking = false;
};

class CRectTool : public CTool {
public:
    CRectTool();
    ~CRectTool() override;

    void OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnMouseMove(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonUp(CPlotixView* view, UINT flags, const CPoint& point) override;
    bool OnCommand(CPlotixView* view, UINT id) override;
    void OnTabletPoint(CPlotixView* view, const DPoint2& tabletPoint, int function) override;
    void DrawOverlay(GraphicsPX& g) override;

    // Creates the polygon of the rectangle (nothing for an empty one) and
    // goes on or ends the tool.
    void FinishRectangle(CPlotixView* view);

    const CRect& GetRect() const { return m_Rect; }
    bool IsWaitingForFirstCorner() const { return m_bFirstCorner; }
    // A click (a release on the press point) gave the first corner and the
    // rubber rectangle follows the mouse to the second click.
    bool IsWaitingForSecondClick() const { return m_bSecondClick; }

private:
    CPoint m_FirstCorner;
    CPoint m_SecondCorner;
    CRect m_Rect;
    digitize::StreamModeOff m_StreamOff;
    bool m_bFirstCorner = true;
    bool m_bSecondClick = false;
    CArray<CPoint> m_pts;
    CArray<DPoint2> m_MapPts;
    CPlotixRectTrack m_Tracker;
};
