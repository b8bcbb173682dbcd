// The wrapped-polyline tool. A recorder trace that runs off one edge of its
// band of values and comes back at the other is digitized piece by piece:
// F4 (Shift+F4) closes the piece and goes one wrap level up (down). Enter
// shifts every piece by its level times the band's width (times the
// wrapping scale), along X or along Y, and creates one polyline of all
// pieces. Points are added as with the polyline tool: clicks, drag
// digitizing after 250 ms, Backspace, and the tablet's functions.
#pragma once

#include "DigitizeInput.h"
#include "doc/Tool.h"

#include <mfc/Collections.h>
#include <plotix_geom/DPoint2.h>
#include <shrgui/DialogEx.h>

class CDrawPolyline;
class QPainter;

// "Construct Wrapped Polyline": the band of values and the scale. Equal
// minimum and maximum are refused: the band needs a width.
class CWrapDlg : public shrgui::CDialogEx {
public:
    explicit CWrapDlg(CWnd* parent = nullptr);

    double m_minValue = 0;
    double m_maxValue = 0;
    double m_wrapScale = 0;
    int m_unwrapAlongY = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};

class CWrapPolyPtTool : public CTool {
public:
    explicit CWrapPolyPtTool(UINT toolId);
    ~CWrapPolyPtTool() override;

    void OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKeyUp(CPlotixView*, UINT, UINT, UINT) override {}
    void OnMouseMove(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonDblClk(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonUp(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnRButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    bool OnCommand(CPlotixView* view, UINT id) override;
    void OnTabletPoint(CPlotixView* view, const DPoint2& tabletPoint, int function) override;
    void DrawOverlay(GraphicsPX& g) override;

    // Draws the finished pieces in the default line colour.
    virtual void DrawPieces(QPainter* painter);
    // Builds the whole line from the finished pieces into the input's vertices.
    virtual void Unwrap();

    void AddPoint(CPlotixView* view, CPoint point);
    void ConstrainPoint(CPlotixView* view, CPoint* point) const;
    // Closes the piece into the finished ones (with the current level).
    void ClosePiece();
    // Null when the current piece has fewer than 2 points.
    CDrawPolyline* CreateWrappedPolyline(CPlotixView* view);
    void FinishObject(CPlotixView* view, CDrawPolyline* line);
    void EraseTemporary(CPlotixView* view);

    CWrapDlg m_Dlg;
    // The piece being digitized (after Unwrap, the whole line).
    digitize::DigitizeInput m_Input;
    CArray<CPoint> m_allPts;
    CArray<DPoint2> m_allRealpts;
    CArray<int> m_PolyPtCount;
    CArray<int> m_PtScaling;
    int m_wrapLevel = 0;

private:
    void Capture(CPlotixView* view);
    void Release(CPlotixView* view);
    void EmptyPiece();

    bool m_bVertexBeep = false;
    bool m_bRubber = false;
    CPoint m_RubberEnd;
    bool m_bCaptured = false;
};
