/*
 * Turns two opposite corners into a closed polygon of five points and hands it on in logical and
 * in map units. Mouse points arrive in logical units; the rubber rectangle is kept in client
 * pixels, so each mouse handler converts before it calls the tracker. A press starts the tracker,
 * moves stretch it, and either a release elsewhere or a second click ends it. Tablet points bypass
 * the tracker and set the corners directly. Each of these ways ends in FinishRectangle, which may
 * delete the tool, so state must be reset before that call and no member touched after it.
 */
#include "RectTool.h"

#include "DigitizeSupport.h"
#include "objects/GraphicsPX.h"
#include "doc/PlotixDoc.h"
#include "doc/Tablet.h"
#include "view/PlotixView.h"

#include <QPainter>

using namespace digitize;

// --- the rubber rectangle

void CPlotixRectTrack::Start(const CPoint& client)
{
    // The press point stays in left/top and MoveTo changes only right/bottom, so the rectangle may
    // have a negative width or height during a drag.
    m_Rect = CRect(client, client);
    m_bTracking = true;
}

// The tests run left, right, top, bottom, and a later hit replaces the point of an earlier one.
// With a client area of 0,0 to 200,200, a rectangle from (-5,10) to (50,300) first gives (-5,10)
// and then (50,300), so the view scrolls towards the bottom corner. A side that lies exactly on
// the client edge does not count as outside.
bool CPlotixRectTrack::ScrollPoint(const CRect& rect, const CRect& client, CPoint& point)
{
    CRect r = rect;
    r.NormalizeRect();
    bool outside = false;
    if (r.left < client.left) {
        point = CPoint(r.left, r.top);
        outside = true;
    }
    if (r.right > client.right) {
        point = CPoint(r.right, r.top);
        outside = true;
    }
    if (r.top < client.top) {
        point = CPoint(r.right, r.top);
        outside = true;
    }
    if (r.bottom > client.bottom) {
        point = CPoint(r.right, r.bottom);
        outside = true;
    }
    return outside;
}

void CPlotixRectTrack::MoveTo(CPlotixView* view, const CPoint& client)
{
    if (!m_bTracking) return;
    m_Rect.right = client.x;
    m_Rect.bottom = client.y;
    if (!view) return;
    CRect area;
    view->GetClientRect(&area);
    CPoint point;
    if (ScrollPoint(m_Rect, area, point)) {
        POINT p{point.x, point.y};
        // the start corner keeps its logical place while the view scrolls
        CPoint start(m_Rect.left, m_Rect.top);
        view->ClientToLogical(&start, 1);
        view->AutoScroll(nullptr, &p, false);
        view->LogicalToClient(&start, 1);
        m_Rect.left = start.x;
        m_Rect.top = start.y;
    }
    view->Invalidate(FALSE);
}

CRect CPlotixRectTrack::Stop()
{
    m_bTracking = false;
    return m_Rect;
}

// --- the tool

CRectTool::CRectTool() : CTool(ID_TOOL_RECTANGLE)
{
    m_hCursor = LoadDigitizeCursor();
    ShowAutoIdStatus(HookedView());
}

CRectTool::~CRectTool()
{
    if (m_hCursor) DestroyIcon(m_hCursor);
    CPlotixView* view = HookedView();
    if (view) {
        // The tool can end between the two clicks of a rectangle; the redraw then takes the rubber
        // rectangle off the view.
        if (m_Tracker.IsTracking()) view->Invalidate(FALSE);
        view->ResetStatusBar();
    }
}

void CRectTool::OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (HandleViewNavigationKey(view, nChar)) return;
    CTool::OnKeyDown(view, nChar, nRepCnt, nFlags);
}

void CRectTool::OnMouseMove(CPlotixView* view, UINT, const CPoint& point)
{
    // the drag's rubber rectangle follows the cursor
    if (!m_Tracker.IsTracking() || !view) return;
    CPoint client = point;
    view->LogicalToClient(&client, 1);
    m_Tracker.MoveTo(view, client);
}

void CRectTool::OnLButtonDown(CPlotixView* view, UINT, const CPoint& point)
{
    if (!view || !view->IsInPage(point)) return;
    // The rectangle comes from the two logical points themselves, not from the tracked pixels.
    // Stopping the tracker here also makes the release of this second press pass without effect in
    // OnLButtonUp.
    if (m_bSecondClick) {
        // the second click of a clicked rectangle gives its other corner
        m_bSecondClick = false;
        m_Tracker.Stop();
        view->Invalidate(FALSE);
        m_SecondCorner = point;
        m_Rect = CRect(m_FirstCorner, m_SecondCorner);
        m_Rect.NormalizeRect();
        FinishRectangle(view);
        return;
    }
    m_FirstCorner = point;
    CPoint client = point;
    view->LogicalToClient(&client, 1);
    m_Tracker.Start(client);
}

void CRectTool::OnLButtonUp(CPlotixView* view, UINT, const CPoint& point)
{
    // a release that ends no drag (the press was outside the page, or it
    // waits for the second click) is ignored
    if (!m_Tracker.IsTracking() || m_bSecondClick || !view) return;
    CPoint client = point;
    view->LogicalToClient(&client, 1);
    m_Tracker.MoveTo(view, client);
    // Only a release on the very pixel of the press counts as a click. Pressed and released at
    // (40,60) it waits for the second click; released at (41,60) it is a drag of height 0, which
    // is dropped below as empty.
    if (m_Tracker.GetRect().TopLeft() == m_Tracker.GetRect().BottomRight()) {
        // a click: the rubber rectangle stays and the next click ends it
        m_bSecondClick = true;
        return;
    }
    CRect tracked = m_Tracker.Stop();
    view->Invalidate(FALSE);
    // IsRectEmpty also takes a negative width or height as empty, so a drag to the left or upwards
    // must be normalized before the test.
    tracked.NormalizeRect();
    if (tracked.IsRectEmpty()) return;
    m_Rect = view->ClientRectToLogical(tracked);
    // The conversion to logical units can reverse an axis, which would again swap top and bottom.
    m_Rect.NormalizeRect();
    m_SecondCorner = point;
    FinishRectangle(view);
}

void CRectTool::FinishRectangle(CPlotixView* view)
{
    // An empty rectangle returns before the tool can end, so the operator can try again with the
    // same tool.
    if (m_Rect.IsRectEmpty()) return;
    // The first corner is repeated as the fifth to close the ring. A rectangle of 10,20 to 110,70
    // gives (10,70), (10,20), (110,20), (110,70), (10,70).
    const CPoint corners[5] = {CPoint(m_Rect.left, m_Rect.bottom), CPoint(m_Rect.left, m_Rect.top),
                               CPoint(m_Rect.right, m_Rect.top), CPoint(m_Rect.right, m_Rect.bottom),
                               CPoint(m_Rect.left, m_Rect.bottom)};
    // The arrays are members and the tool may stay for another rectangle, so the last one's points
    // must go first. Both are then filled in step, so equal indices mean the same corner.
    m_pts.RemoveAll();
    m_MapPts.RemoveAll();
    for (const CPoint& c : corners) {
        m_pts.Add(c);
        m_MapPts.Add(LogicalToMap(c));
    }
    CreateDigitizedPolygon(view, m_pts, m_MapPts);
    if (!ToolStaysAfterObject(view)) EndTool();  // deletes this tool
}

bool CRectTool::OnCommand(CPlotixView*, UINT id) { return DrawingCommandFilter(id, ID_TOOL_RECTANGLE, ID_ACTIVATE_TABLET); }

void CRectTool::OnTabletPoint(CPlotixView* view, const DPoint2& tabletPoint, int function)
{
    const CPoint point = TabletPointToLogical(tabletPoint);
    // A tablet move stretches only a rectangle begun with the mouse, since tablet corners never
    // start the tracker.
    if (function == TB_NOTHING) {
        OnMouseMove(view, 0, point);
        return;
    }
    if (function != TB_DIGITIZE) return;
    if (m_bFirstCorner) {
        m_FirstCorner = point;
        m_bFirstCorner = false;
        return;
    }
    m_SecondCorner = point;
    m_Rect = CRect(m_FirstCorner, m_SecondCorner);
    m_Rect.NormalizeRect();
    // The next tablet point is to begin a new rectangle; this has to be set before
    // FinishRectangle, which may delete the tool.
    m_bFirstCorner = true;
    FinishRectangle(view);
}

void CRectTool::DrawOverlay(GraphicsPX& g)
{
    QPainter* p = g.GetPainter();
    if (!p || !m_Tracker.IsTracking()) return;
    CRect r = m_Tracker.GetRect();
    r.NormalizeRect();
    p->save();
    // This mode inverts what lies beneath, so the outline shows on light and dark ground and the
    // pen's colour has no effect. The save and restore around it keep the mode from reaching later
    // drawing.
    p->setCompositionMode(QPainter::RasterOp_NotDestination);
    p->setPen(QPen(Qt::black, 1, Qt::DotLine));
    p->setBrush(Qt::NoBrush);
    p->drawRect(QRect(r.left, r.top, r.Width(), r.Height()));
    p->restore();
}
