// The point-by-point polyline and polygon tool. Each vertex is kept twice,
// as an integer logical point and as a map point; clicks add vertices (a
// vertex closer to the last than the vertex tolerance, or equal to it, is
// passed over), a press held longer than 250 ms adds one on every move,
// Backspace or the right button steps back, Enter or a double-click makes
// the object. The committed segments and the rubber band are drawn over
// the view in its tool overlay.
#pragma once

#include "DigitizeInput.h"
#include "doc/Tool.h"

#include <mfc/Collections.h>
#include <plotix_geom/DPoint2.h>

class CDrawObject;
class CToolOverlay;

class CToolPolyPt : public CTool {
public:
    // 9022 digitizes polygons, 9023 polylines.
    explicit CToolPolyPt(UINT toolId);
    ~CToolPolyPt() override;

    void OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKeyUp(CPlotixView*, UINT, UINT, UINT) override {}
    void OnMouseMove(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonDblClk(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonUp(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnRButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    bool OnCommand(CPlotixView* view, UINT id) override;
    void OnTabletPoint(CPlotixView* view, const DPoint2& point, int function) override;

    // Clamps the point into the page and applies the modifier-key snaps
    // relative to the last vertex.
    void ConstrainPoint(CPoint* lpPt) const;
    // Accepts or passes over a vertex; 0 only when the maximum count is reached.
    int AddPoint(CPlotixView* view, const CPoint& point);
    // Moves the rubber band's free end.
    void DrawRubberBand(CPlotixView* view, const CPoint& point);
    // Removes the rubber band and the drawn segments.
    void EraseTemporary(CPlotixView* view);
    CDrawObject* CreatePolyline(CPlotixView* view);
    CDrawObject* CreatePolygon(CPlotixView* view);
    // Data values, labels, repaint, reset, beep, then the next automatic ID
    // or the end of the tool; null does nothing.
    void FinishObject(CPlotixView* view, CDrawObject* obj);

    int GetVertexCount() const { return m_Input.Count(); }
    const CArray<CPoint>& GetLogicalPoints() const { return m_Input.Logical(); }
    const CArray<DPoint2>& GetMapPoints() const { return m_Input.Map(); }
    double GetRunningLength() const { return m_Input.Length(); }
    const CPoint& GetRubberBandEnd() const { return m_RubberEnd; }
    bool IsDragDigitizing() const { return m_Input.IsDragging(); }

private:
    void Backspace(CPlotixView* view);
    void Enter(CPlotixView* view);
    void Navigate(CPlotixView* view, UINT key);
    CToolOverlay* Overlay(CPlotixView* view) const;
    COLORREF LineColor() const;

    digitize::DigitizeInput m_Input;
    bool m_bVertexBeep = false;
    bool m_bCaptured = false;
    CPoint m_RubberEnd;
};
