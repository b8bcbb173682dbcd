#include "PolyPtTool.h"

#include "DigitizeSupport.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "doc/Tablet.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"
#include "view/ToolOverlay.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_geom/PolyRoutines.h>
#include <winapi/VirtualKeys.h>

#include <QCursor>
#include <QWidget>

#include <cmath>
#include <new>

using namespace digitize;

CToolPolyPt::CToolPolyPt(UINT toolId) : CTool(toolId)
{
    m_hCursor = LoadDigitizeCursor();
    m_bVertexBeep = GetVertexBeep();
    ShowAutoIdStatus(CurrentView());
}

CToolPolyPt::~CToolPolyPt()
{
    if (m_hCursor) DestroyIcon(m_hCursor);
    CPlotixView* view = CurrentView();
    if (view) {
        view->ResetStatusBar();
        EraseTemporary(view);
    }
    if (m_nUsed > 0) ReleaseMouse(view);
}

CToolOverlay* CToolPolyPt::Overlay(CPlotixView* view) const { return view ? &view->GetToolOverlay() : nullptr; }

COLORREF CToolPolyPt::LineColor() const
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    return doc ? doc->GetDefaultLineAttr().m_color : 0;
}

DPoint2 CToolPolyPt::ToWorld(CPlotixView* view, const CPoint& point) const
{
    if (view) return view->LogPointToReal(point, false);
    DPoint2 world(point.x, point.y);
    Doc().LogicalToWorld(&world, 1);
    return world;
}

void CToolPolyPt::ConstrainPoint(CPoint* lpPt) const
{
    Passert(lpPt != nullptr);
    CPlotixDoc& doc = Doc();
    POINT p{lpPt->x, lpPt->y};
    plotix_geom::ConstrainPointToRect(doc.GetPageRect(), p);
    *lpPt = CPoint(p.x, p.y);
    if (m_nUsed > 0) {
        Passert(m_nUsed - 1 < m_pts.GetSize());
        doc.m_DispList.ApplyDigitizeSnap(m_pts[m_nUsed - 1], *lpPt);
    }
}

int CToolPolyPt::AddPoint(CPlotixView* view, const CPoint& point)
{
    CPlotixDoc& doc = Doc();
    if (static_cast<DWORD>(m_nUsed) >= GetGlobalOptions().GetMaxDigitizePoints()) return 0;
    if (m_nUsed > 0 && point == m_pts[m_nUsed - 1]) return 1;
    const DPoint2 world = ToWorld(view, point);
    if (m_nUsed > 0 && std::hypot(world.x - m_LastWorld.x, world.y - m_LastWorld.y) < doc.GetVertexTolerance())
        return 1;

    // the band ends where the vertex goes: the segment takes its place
    if (m_nUsed > 0) DrawRubberBand(view, m_pts[m_nUsed - 1]);
    try {
        m_pts.Add(point);
        try {
            m_Realpts.Add(LogicalToMap(point));
        } catch (const std::bad_alloc&) {
            m_pts.RemoveAt(m_pts.GetSize() - 1);
            throw;
        }
    } catch (const std::bad_alloc&) {
        // out of memory: the vertices taken so far stay
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_OUT_OF_MEMORY), nullptr,
                                                        plotix_err::SourceName(__FILE__), __LINE__);
        return 1;
    }
    m_LastWorld = world;
    m_nUsed = static_cast<int>(m_pts.GetSize());
    if (m_nUsed >= 2) {
        const CPoint& previous = m_pts[m_nUsed - 2];
        if (CToolOverlay* overlay = Overlay(view)) overlay->CopyLine(previous, point, LineColor());
        if (view) m_Length += view->SegmentLength(previous, point);
    }
    m_RubberEnd = point;
    if (m_bVertexBeep) VertexBeep();
    return 1;
}

void CToolPolyPt::DrawRubberBand(CPlotixView* view, const CPoint& point)
{
    if (m_nUsed == 0 || point == m_RubberEnd) return;
    const CPoint last = m_pts[m_nUsed - 1];
    CToolOverlay* overlay = Overlay(view);
    if (overlay && m_RubberEnd != last) overlay->InvertLine(last, m_RubberEnd, LineColor());
    m_RubberEnd = point;
    if (overlay && point != last) overlay->InvertLine(last, point, LineColor());
}

void CToolPolyPt::EraseTemporary(CPlotixView* view)
{
    if (m_nUsed == 0) return;
    DrawRubberBand(view, m_pts[m_nUsed - 1]);
    if (CToolOverlay* overlay = Overlay(view)) overlay->Clear();
    if (view) view->UpdateWindow();
}

void CToolPolyPt::OnLButtonDown(CPlotixView* view, UINT, const CPoint& point)
{
    CPoint p = point;
    CaptureMouse(view);
    m_bCaptured = HasCapture(view);
    m_bButtonDown = true;
    m_PressTime = ToolClockMs();
    ConstrainPoint(&p);
    AddPoint(view, p);
}

void CToolPolyPt::OnMouseMove(CPlotixView* view, UINT, const CPoint& point)
{
    if (m_bButtonDown && m_bCaptured && !HasCapture(view)) {
        // the capture went elsewhere while the button was down
        m_bButtonDown = false;
        m_bCaptured = false;
        Enter(view);
        return;
    }
    if (m_nUsed == 0 || !view) return;
    CPoint p = point;
    ConstrainPoint(&p);
    const CPoint last = m_pts[m_nUsed - 1];
    view->ShowLengths(m_Length, view->SegmentLength(last, p));

    CPoint client = p;
    view->LogicalToClient(&client, 1);
    CRect area;
    view->GetClientRect(&area);
    if (!area.PtInRect(client)) {
        DrawRubberBand(view, last);
        POINT at{client.x, client.y};
        if (view->AutoScroll(nullptr, &at, false)) view->UpdateWindow();
        return;
    }
    if (m_bButtonDown && !m_bDragDigitizing && ToolClockMs() - m_PressTime > kDragDelayMs) m_bDragDigitizing = true;
    if (!m_bDragDigitizing) {
        DrawRubberBand(view, p);
        return;
    }
    DrawRubberBand(view, last);
    AddPoint(view, p);
}

void CToolPolyPt::OnLButtonUp(CPlotixView*, UINT, const CPoint&)
{
    m_bDragDigitizing = false;
    m_bButtonDown = false;
}

void CToolPolyPt::OnLButtonDblClk(CPlotixView* view, UINT, const CPoint&) { Enter(view); }

void CToolPolyPt::OnRButtonDown(CPlotixView* view, UINT, const CPoint&) { Backspace(view); }

void CToolPolyPt::OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags)
{
    switch (nChar) {
    case VK_BACK: Backspace(view); return;
    case VK_RETURN: Enter(view); return;
    case VK_ESCAPE:
        EraseTemporary(view);
        ReleaseMouse(view);
        m_nUsed = 0;
        CTool::OnKeyDown(view, nChar, nRepCnt, nFlags);  // deletes this tool
        return;
    case VK_NUMPAD2:
    case VK_NUMPAD4:
    case VK_NUMPAD6:
    case VK_NUMPAD8:
    case VK_ADD:
    case VK_SUBTRACT: Navigate(view, nChar); return;
    default: CTool::OnKeyDown(view, nChar, nRepCnt, nFlags); return;
    }
}

void CToolPolyPt::Navigate(CPlotixView* view, UINT key)
{
    // the committed segments live in the overlay and follow the view
    if (m_nUsed > 0) DrawRubberBand(view, m_pts[m_nUsed - 1]);
    HandleViewNavigationKey(view, key);
}

void CToolPolyPt::Backspace(CPlotixView* view)
{
    if (m_nUsed == 0) return;
    const CPoint removed = m_pts[m_nUsed - 1];
    DrawRubberBand(view, removed);
    --m_nUsed;
    if (m_nUsed == 0) {
        ReleaseMouse(view);
        m_bCaptured = false;
        m_pts.RemoveAt(0);
        m_Realpts.RemoveAt(0);
        m_Length = 0;
        return;
    }
    if (CToolOverlay* overlay = Overlay(view)) overlay->RemoveLastCopied();
    const CPoint last = m_pts[m_nUsed - 1];
    // the band runs from the new last vertex to the removed one
    m_RubberEnd = last;
    DrawRubberBand(view, removed);
    m_pts.RemoveAt(m_nUsed);
    m_Realpts.RemoveAt(m_nUsed);
    if (view) {
        CPoint client = removed;
        view->LogicalToClient(&client, 1);
        if (QWidget* w = view->GetWidget(); w && w->isVisible()) QCursor::setPos(w->mapToGlobal(QPoint(client.x, client.y)));
    }
    if (m_nUsed < 2)
        m_Length = 0;
    else if (view)
        m_Length -= view->SegmentLength(last, removed);
    m_LastWorld = ToWorld(view, last);
}

void CToolPolyPt::Enter(CPlotixView* view)
{
    EraseTemporary(view);
    ReleaseMouse(view);
    m_bCaptured = false;
    CDrawObject* obj = nullptr;
    if (m_ToolId != ID_TOOL_POLYGON || m_nUsed == 2)
        obj = CreatePolyline(view);
    else
        obj = CreatePolygon(view);
    FinishObject(view, obj);
}

CDrawObject* CToolPolyPt::CreatePolyline(CPlotixView* view)
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    if (m_nUsed < 2 || !doc) return nullptr;
    Passert(m_pts.GetSize() >= 2);
    Passert(m_Realpts.GetSize() >= 2);
    auto* line = new CDrawPolyline(&m_pts, &m_Realpts, doc->GetDefaultLineAttr(), static_cast<BYTE>(doc->GetCurrentLayerId()));
    line->UpdateRealEndPoints();
    line->RecalcMeasures();
    if (doc->GetSnapPolylineEnds()) doc->m_DispList.SnapPolylineEnds(line, nullptr);
    doc->m_DispList.AddObjectToLayer(line);
    doc->AddUndo(kUndoCreation, &doc->m_DispList, view, line);
    return line;
}

CDrawObject* CToolPolyPt::CreatePolygon(CPlotixView* view)
{
    if (m_nUsed < 3 || !CPlotixDoc::GetCurrent()) return nullptr;
    Passert(m_pts.GetSize() >= 3);
    Passert(m_Realpts.GetSize() >= 3);
    m_pts.Add(m_pts[0]);
    m_Realpts.Add(m_Realpts[0]);
    return NewDigitizedPolygon(view, m_pts, m_Realpts);
}

void CToolPolyPt::FinishObject(CPlotixView* view, CDrawObject* obj)
{
    if (!obj) return;
    CDigitObjSett& sett = Doc().GetDigitObjSett();
    ApplyNewObjectData(view, *obj);
    if (dynamic_cast<CDrawPolygon*>(obj))
        sett.AddPolygonLabels(*obj);
    else
        sett.AddPolylineLabels(*obj);
    RepaintNewObject(view, *obj, 0.1, true);
    m_pts.RemoveAll();
    m_Realpts.RemoveAll();
    m_nUsed = 0;
    m_bDragDigitizing = false;
    ObjectBeep();
    m_Length = 0;
    ReleaseMouse(view);
    m_bCaptured = false;
    if (!ToolStaysAfterObject(view)) EndTool();  // deletes this tool
}

bool CToolPolyPt::OnCommand(CPlotixView*, UINT id) { return EndingCommandFilter(id, ID_ACTIVATE_TABLET); }

void CToolPolyPt::OnTabletPoint(CPlotixView* view, const DPoint2& tabletPoint, int function)
{
    const CPoint point = TabletPointToLogical(tabletPoint);
    switch (function) {
    case TB_NOTHING: OnMouseMove(view, 0, point); break;
    case TB_DIGITIZE: AddPoint(view, point); break;
    case TB_FINISH:
        if (m_nUsed == 0) break;
        AddPoint(view, point);
        Enter(view);
        break;
    case TB_CANCEL:
    case TB_NEW_POINT:
    case TB_NEW_POLYLINE:
    case TB_NEW_POLYGON:
    case TB_NEW_WRAPPED: OnKeyDown(view, VK_ESCAPE, 1, 0); break;
    case TB_SNAP_SEGMENT:
    case TB_SNAP_VERTEX: {
        DPoint2 snapped(point.x, point.y);
        if (function == TB_SNAP_SEGMENT)
            Doc().m_DispList.SnapToNearestSegment(snapped);
        else
            Doc().m_DispList.SnapToNearestVertex(snapped);
        const CPoint p = TabletPointToLogical(snapped);
        DrawRubberBand(view, p);
        AddPoint(view, p);
        break;
    }
    case TB_UNDO: Backspace(view); break;
    default: break;
    }
}
