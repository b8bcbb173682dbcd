/*
 * Collects vertices from mouse, keyboard and tablet in one DigitizeInput and turns them into a
 * polyline or polygon. Enter clears the temporary drawing, builds the object and passes it to
 * FinishObject, which may delete the tool, so callers must not touch members afterwards. The
 * rubber band is drawn by inversion from the last vertex to m_RubberEnd, which must match the line
 * now on screen. Moving the band to the last vertex gives it zero length and so removes it; this
 * is done before vertices change or the view moves.
 */
#include "PolyPtTool.h"

#include "DigitizeSupport.h"
#include "doc/PlotixDoc.h"
#include "doc/Tablet.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"
#include "view/ToolOverlay.h"

#include <plotix_err/ErrorReporter.h>

using namespace digitize;

CToolPolyPt::CToolPolyPt(UINT toolId) : CTool(toolId)
{
    m_hCursor = LoadDigitizeCursor();
    m_bVertexBeep = GetVertexBeep();
    ShowAutoIdStatus(HookedView());
}

CToolPolyPt::~CToolPolyPt()
{
    if (m_hCursor) DestroyIcon(m_hCursor);
    CPlotixView* view = HookedView();
    // The overlay belongs to the view and outlives the tool, so lines left by unfinished input are
    // taken off here.
    if (view) {
        view->ResetStatusBar();
        EraseTemporary(view);
    }
    if (m_Input.Count() > 0) ReleaseMouse(view);
}

CToolOverlay* CToolPolyPt::Overlay(CPlotixView* view) const { return view ? &view->GetToolOverlay() : nullptr; }

COLORREF CToolPolyPt::LineColor() const
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    return doc ? doc->GetDefaultLineAttr().m_color : 0;
}

void CToolPolyPt::ConstrainPoint(CPoint* lpPt) const { m_Input.Constrain(lpPt); }

int CToolPolyPt::AddPoint(CPlotixView* view, const CPoint& point)
{
    // Checked before any drawing, so a vertex that is not taken leaves the band as it was.
    const DigitizeInput::AddResult check = m_Input.Check(view, point);
    if (check == DigitizeInput::ADD_FULL) return 0;
    if (check == DigitizeInput::ADD_PASSED_OVER) return 1;

    // the band ends where the vertex goes: the segment takes its place
    if (m_Input.Count() > 0) DrawRubberBand(view, m_Input.Last());
    if (!m_Input.Append(view, point)) return 1;  // out of memory: the vertices taken so far stay
    const int used = m_Input.Count();
    // With three vertices stored, used - 2 is index 1, so the segment runs from the second vertex
    // to the new third. A first vertex has no segment.
    if (used >= 2) {
        if (CToolOverlay* overlay = Overlay(view))
            overlay->CopyLine(m_Input.Logical()[used - 2], point, LineColor());
    }
    // The band starts again at zero length on the new vertex, so the next move has nothing to
    // erase.
    m_RubberEnd = point;
    if (m_bVertexBeep) VertexBeep();
    return 1;
}

// Inverting the same line twice restores what lay under it, so the old band is drawn once more to
// remove it. Zero-length bands are skipped both when erasing and when drawing, which keeps the two
// in pairs.
void CToolPolyPt::DrawRubberBand(CPlotixView* view, const CPoint& point)
{
    if (m_Input.Count() == 0 || point == m_RubberEnd) return;
    const CPoint last = m_Input.Last();
    CToolOverlay* overlay = Overlay(view);
    if (overlay && m_RubberEnd != last) overlay->InvertLine(last, m_RubberEnd, LineColor());
    m_RubberEnd = point;
    if (overlay && point != last) overlay->InvertLine(last, point, LineColor());
}

// Does nothing without vertices, so callers must erase before they clear the input.
void CToolPolyPt::EraseTemporary(CPlotixView* view)
{
    if (m_Input.Count() == 0) return;
    DrawRubberBand(view, m_Input.Last());
    if (CToolOverlay* overlay = Overlay(view)) overlay->Clear();
    if (view) view->UpdateWindow();
}

void CToolPolyPt::OnLButtonDown(CPlotixView* view, UINT, const CPoint& point)
{
    CPoint p = point;
    CaptureMouse(view);
    // Remembered only if the capture was really obtained; OnMouseMove can then tell a lost capture
    // from one that was never held.
    m_bCaptured = HasCapture(view);
    m_Input.Press();
    ConstrainPoint(&p);
    AddPoint(view, p);
}

void CToolPolyPt::OnMouseMove(CPlotixView* view, UINT, const CPoint& point)
{
    if (m_Input.IsButtonDown() && m_bCaptured && !HasCapture(view)) {
        // the capture went elsewhere while the button was down
        m_Input.Release();
        m_bCaptured = false;
        // Finishes with the vertices taken so far. The tool may be deleted by this call, hence the
        // return.
        Enter(view);
        return;
    }
    if (m_Input.Count() == 0 || !view) return;
    CPoint p = point;
    ConstrainPoint(&p);
    const CPoint last = m_Input.Last();
    view->ShowLengths(m_Input.Length(), view->SegmentLength(last, p));

    CPoint client = p;
    view->LogicalToClient(&client, 1);
    CRect area;
    view->GetClientRect(&area);
    if (!area.PtInRect(client)) {
        // The band is withdrawn before the view scrolls and comes back with the next move inside
        // the window.
        DrawRubberBand(view, last);
        POINT at{client.x, client.y};
        if (view->AutoScroll(nullptr, &at, false)) view->UpdateWindow();
        return;
    }
    if (!m_Input.Dragging()) {
        DrawRubberBand(view, p);
        return;
    }
    // AddPoint leaves the band alone when it passes over a point, so it is taken off here first.
    DrawRubberBand(view, last);
    AddPoint(view, p);
}

void CToolPolyPt::OnLButtonUp(CPlotixView*, UINT, const CPoint&) { m_Input.Release(); }

// The first click of the pair has already placed the last vertex, so none is added here.
void CToolPolyPt::OnLButtonDblClk(CPlotixView* view, UINT, const CPoint&) { Enter(view); }

void CToolPolyPt::OnRButtonDown(CPlotixView* view, UINT, const CPoint&) { Backspace(view); }

void CToolPolyPt::OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags)
{
    switch (nChar) {
    case VK_BACK: Backspace(view); return;
    case VK_RETURN: Enter(view); return;
    case VK_ESCAPE:
        // Erasing needs the vertices, so it comes before Clear. Clear comes before the base call
        // so that the destructor finds no input left to clean up.
        EraseTemporary(view);
        ReleaseMouse(view);
        m_Input.Clear();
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
    if (m_Input.Count() > 0) DrawRubberBand(view, m_Input.Last());
    HandleViewNavigationKey(view, key);
}

void CToolPolyPt::Backspace(CPlotixView* view)
{
    if (m_Input.Count() == 0) return;
    // The band is anchored at the last vertex, so it must go before that vertex is removed.
    DrawRubberBand(view, m_Input.Last());
    const CPoint removed = m_Input.RemoveLast(view);
    if (m_Input.Count() == 0) {
        ReleaseMouse(view);
        m_bCaptured = false;
        return;
    }
    // At least one vertex remains, so the removed one had a segment leading to it. With A, B and
    // C, segment B-C goes and the band then runs from B to where C was.
    if (CToolOverlay* overlay = Overlay(view)) overlay->RemoveLastCopied();
    // the band runs from the new last vertex to the removed one
    m_RubberEnd = m_Input.Last();
    DrawRubberBand(view, removed);
    PutCursorAt(view, removed);
}

// With a single vertex the object is null and FinishObject returns at once, so the tool goes on
// with that vertex kept.
void CToolPolyPt::Enter(CPlotixView* view)
{
    EraseTemporary(view);
    ReleaseMouse(view);
    m_bCaptured = false;
    CDrawObject* obj = nullptr;
    // Two vertices enclose no area, so the polygon tool makes a polyline of them.
    if (m_ToolId != ID_TOOL_POLYGON || m_Input.Count() == 2)
        obj = CreatePolyline(view);
    else
        obj = CreatePolygon(view);
    FinishObject(view, obj);
}

CDrawObject* CToolPolyPt::CreatePolyline(CPlotixView* view)
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    if (m_Input.Count() < 2 || !doc) return nullptr;
    Passert(m_Input.Logical().GetSize() >= 2);
    Passert(m_Input.Map().GetSize() >= 2);
    auto* line = new CDrawPolyline(&m_Input.Logical(), &m_Input.Map(), doc->GetDefaultLineAttr(), static_cast<BYTE>(doc->GetCurrentLayerId()));
    line->UpdateRealEndPoints();
    line->RecalcMeasures();
    if (doc->GetSnapPolylineEnds()) doc->m_DispList.SnapPolylineEnds(line, nullptr);
    // The display list holds the line from here on; the pointer is returned so that FinishObject
    // can label and repaint it.
    doc->m_DispList.AddObjectToLayer(line);
    doc->AddUndo(UNDO_CREATION, &doc->m_DispList, view, line);
    return line;
}

CDrawObject* CToolPolyPt::CreatePolygon(CPlotixView* view)
{
    if (m_Input.Count() < 3 || !CPlotixDoc::GetCurrent()) return nullptr;
    CArray<CPoint>& logical = m_Input.Logical();
    CArray<DPoint2>& map = m_Input.Map();
    Passert(logical.GetSize() >= 3);
    Passert(map.GetSize() >= 3);
    // Closes the ring in the input's own arrays, which these references point to: a triangle ends
    // up with four entries, the last equal to the first. Both arrays get the point so that their
    // indices keep matching.
    logical.Add(logical[0]);
    map.Add(map[0]);
    return NewDigitizedPolygon(view, logical, map);
}

void CToolPolyPt::FinishObject(CPlotixView* view, CDrawObject* obj)
{
    if (!obj) return;
    CDigitObjSett& sett = Doc().GetDigitObjSett();
    ApplyNewObjectData(view, *obj);
    // Chosen by the object's real type, not the tool id, because the polygon tool can also produce
    // a polyline.
    if (dynamic_cast<CDrawPolygon*>(obj))
        sett.AddPolygonLabels(*obj);
    else
        sett.AddPolylineLabels(*obj);
    RepaintNewObject(view, *obj, 0.1, true);
    // Emptied before EndTool, so the destructor has no temporary lines to erase and no capture to
    // release.
    m_Input.Clear();
    ObjectBeep();
    ReleaseMouse(view);
    m_bCaptured = false;
    if (!ToolStaysAfterObject(view)) EndTool();  // deletes this tool
}

bool CToolPolyPt::OnCommand(CPlotixView*, UINT id) { return DrawingCommandFilter(id, GetToolId(), ID_ACTIVATE_TABLET); }

// Digitized points go to AddPoint without the ConstrainPoint step that mouse presses take. The
// finish and cancel functions may delete the tool, so nothing after the switch may use its
// members.
void CToolPolyPt::OnTabletPoint(CPlotixView* view, const DPoint2& tabletPoint, int function)
{
    const CPoint point = TabletPointToLogical(tabletPoint);
    switch (function) {
    case TB_NOTHING: OnMouseMove(view, 0, point); break;
    case TB_DIGITIZE: AddPoint(view, point); break;
    case TB_FINISH:
        // Without vertices there is nothing to finish; otherwise the pressed point becomes the
        // last vertex first.
        if (m_Input.Count() == 0) break;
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
        // The snap calls work on this copy in place, and the result is turned into a logical point
        // again.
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
