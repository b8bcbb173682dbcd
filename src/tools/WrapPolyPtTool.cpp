/*
 * Digitizes one polyline in pieces across a plot whose scale wraps around, then joins the pieces
 * into a continuous line. The current piece collects in m_Input; F4 moves it to the arrays of
 * closed pieces together with its wrap level and changes the level for the next one. Enter closes
 * the last piece, shifts every piece by its level, using the dialog's values, and creates the
 * object. Mouse and tablet input both end in AddPoint and OnKeyDown, so the same rules apply to
 * them. The four arrays of closed pieces must be filled and emptied together.
 */
#include "WrapPolyPtTool.h"

#include "DigitizeSupport.h"
#include "objects/GraphicsPX.h"
#include "ToolResources.h"
#include "doc/PlotixDoc.h"
#include "doc/Tablet.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"

#include <plotix_err/ErrorReporter.h>
#include <winapi/KeyState.h>

#include <QApplication>
#include <QPainter>

#include <cmath>

using namespace digitize;

// --- the dialog

CWrapDlg::CWrapDlg(CWnd* parent) : shrgui::CDialogEx(WrapDlgTemplate(), parent) {}

void CWrapDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_Text(dx, IDC_WRAP_MIN, m_minValue);
    DDV_MinMaxDouble(dx, m_minValue, -999999999999.0, 999999999999.0);
    DDX_Text(dx, IDC_WRAP_MAX, m_maxValue);
    DDV_MinMaxDouble(dx, m_maxValue, -999999999.0, 999999999999.0);
    // Checked only on the way out, so the dialog can open with equal values. Equal values would
    // give a range of zero, by which Unwrap divides. A minimum above the maximum is accepted and
    // stands for a reversed scale.
    if (dx->m_bSaveAndValidate && m_maxValue == m_minValue) {
        AfxMessageBox(u"The minimum and maximum values must differ.", MB_OK | MB_ICONEXCLAMATION);
        dx->Fail();
    }
    DDX_Text(dx, IDC_WRAP_SCALE, m_wrapScale);
    DDV_MinMaxDouble(dx, m_wrapScale, -1000000.0, 100000.0);
    DDX_Check(dx, IDC_WRAP_ALONG_Y, m_unwrapAlongY);
}

// --- the tool

CWrapPolyPtTool::CWrapPolyPtTool(UINT toolId) : CTool(toolId)
{
    m_hCursor = LoadDigitizeCursor();
    m_bVertexBeep = GetVertexBeep();
    ShowAutoIdStatus(HookedView());
}

CWrapPolyPtTool::~CWrapPolyPtTool()
{
    if (m_hCursor) DestroyIcon(m_hCursor);
    CPlotixView* view = HookedView();
    if (view) {
        view->ResetStatusBar();
        // The pieces and the current points exist only in the overlay, so the view is drawn again
        // to remove them.
        if (m_Input.Count() > 0 || !m_allPts.IsEmpty()) view->Invalidate(FALSE);
    }
    if (m_Input.Count() > 0) Release(view);
}

void CWrapPolyPtTool::Capture(CPlotixView* view)
{
    CaptureMouse(view);
    // Records whether the capture was really obtained, so that Release gives back only what this
    // tool holds.
    m_bCaptured = HasCapture(view);
}

// Points from the tablet are added without a capture, and this then does nothing. The flag is
// cleared before the mouse is released, so a nested call returns at once.
void CWrapPolyPtTool::Release(CPlotixView* view)
{
    if (!m_bCaptured) return;
    m_bCaptured = false;
    ReleaseMouse(view);
}

// Drops the current piece only; the pieces closed with F4 stay.
void CWrapPolyPtTool::EmptyPiece()
{
    m_Input.Clear();
    m_bRubber = false;
}

void CWrapPolyPtTool::ConstrainPoint(CPlotixView*, CPoint* point) const { m_Input.Constrain(point); }

// A point can be refused twice, by Check and by Append, and only an accepted one causes a redraw
// and a beep. The rubber line is dropped because it started at the previous last point.
void CWrapPolyPtTool::AddPoint(CPlotixView* view, CPoint point)
{
    if (m_Input.Check(view, point) != DigitizeInput::ADD_ACCEPTED) return;
    if (!m_Input.Append(view, point)) return;
    m_bRubber = false;
    if (view) view->Invalidate(FALSE);
    if (m_bVertexBeep) VertexBeep();
}

void CWrapPolyPtTool::OnLButtonDown(CPlotixView* view, UINT, const CPoint& point)
{
    Capture(view);
    m_Input.Press();
    CPoint p = point;
    ConstrainPoint(view, &p);
    AddPoint(view, p);
}

// The first click of the pair has already added its point through OnLButtonDown, so only finishing
// is left.
void CWrapPolyPtTool::OnLButtonDblClk(CPlotixView* view, UINT, const CPoint&) { OnKeyDown(view, VK_RETURN, 1, 0); }

// Ends the press noted in m_Input. The mouse capture is kept, since the tool's own Release is a
// different function.
void CWrapPolyPtTool::OnLButtonUp(CPlotixView*, UINT, const CPoint&) { m_Input.Release(); }

void CWrapPolyPtTool::OnRButtonDown(CPlotixView* view, UINT, const CPoint&) { OnKeyDown(view, VK_BACK, 1, 0); }

void CWrapPolyPtTool::OnMouseMove(CPlotixView* view, UINT, const CPoint& point)
{
    if (m_Input.Count() == 0 || !view) return;
    CPoint p = point;
    ConstrainPoint(view, &p);
    view->ShowLengthsCombined(m_Input.Length(), view->SegmentLength(m_Input.Last(), p));
    view->ShowWrapStatus(m_wrapLevel);

    CPoint client = p;
    // The point is converted because the window's rectangle is in client coordinates, while the
    // stored points are logical ones.
    view->LogicalToClient(&client, 1);
    CRect area;
    view->GetClientRect(&area);
    if (area.PtInRect(client)) {
        // With the button held, the movement itself adds points. Otherwise only the rubber line
        // follows, and it is redrawn only when its end has changed.
        if (m_Input.Dragging()) {
            AddPoint(view, p);
        } else if (!m_bRubber || m_RubberEnd != p) {
            m_bRubber = true;
            m_RubberEnd = p;
            view->Invalidate(FALSE);
        }
        return;
    }
    m_bRubber = false;
    POINT at{client.x, client.y};
    view->AutoScroll(nullptr, &at, false);
    view->Invalidate(FALSE);
}

// Appends the piece to flat arrays, with its length and level beside them. Pieces of 3 and 5
// points at levels 0 and 1 give the counts 3, 5 and the levels 0, 1 over 8 stored points. Logical
// and map points are added in step, so one index serves both.
void CWrapPolyPtTool::ClosePiece()
{
    const CArray<CPoint>& logical = m_Input.Logical();
    const CArray<DPoint2>& map = m_Input.Map();
    for (int i = 0; i < logical.GetSize(); ++i) {
        m_allPts.Add(logical[i]);
        m_allRealpts.Add(map[i]);
    }
    m_PolyPtCount.Add(static_cast<int>(logical.GetSize()));
    m_PtScaling.Add(m_wrapLevel);
    EmptyPiece();
}

void CWrapPolyPtTool::EraseTemporary(CPlotixView* view)
{
    m_bRubber = false;
    if (view) view->Invalidate(FALSE);
}

void CWrapPolyPtTool::OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags)
{
    switch (nChar) {
    case VK_BACK: {
        // Backspace works within the current piece: points of a piece already closed with F4 are
        // out of its reach.
        if (m_Input.Count() == 0) return;
        const CPoint removed = m_Input.RemoveLast(view);
        if (m_Input.Count() == 0) {
            Release(view);
            EmptyPiece();
            if (view) view->Invalidate(FALSE);
            return;
        }
        // the cursor goes back where the removed point was
        m_bRubber = true;
        m_RubberEnd = removed;
        PutCursorAt(view, removed);
        if (view) view->Invalidate(FALSE);
        return;
    }
    case VK_RETURN: {
        EraseTemporary(view);
        Release(view);
        // Null means that the current piece is too short; its points and the tool then stay.
        // FinishObject may delete the tool, so nothing that uses a member may follow it.
        if (CDrawPolyline* line = CreateWrappedPolyline(view)) FinishObject(view, line);
        return;
    }
    case VK_ESCAPE:
        EraseTemporary(view);
        Release(view);
        EmptyPiece();
        CTool::OnKeyDown(view, nChar, nRepCnt, nFlags);  // deletes this tool
        return;
    case VK_F4: {
        if (m_Input.Count() > 0) {
            EraseTemporary(view);
            // The piece must be closed before the level changes below, because ClosePiece stores
            // m_wrapLevel with it. Without points only the level changes.
            ClosePiece();
            Release(view);
            if (view) view->Invalidate(FALSE);
        }
        m_wrapLevel += (GetKeyState(VK_SHIFT) & 0x8000) ? -1 : 1;
        if (view) view->ShowWrapStatus(m_wrapLevel);
        CTool::OnKeyDown(view, nChar, nRepCnt, nFlags);
        return;
    }
    default:
        if (HandleViewNavigationKey(view, nChar)) return;
        CTool::OnKeyDown(view, nChar, nRepCnt, nFlags);
        return;
    }
}

// Rebuilds m_Input as one line from the closed pieces. Its arrays are emptied first, so the last
// piece must already have gone through ClosePiece or it would be lost. The index runs on through
// the flat arrays while the inner loop counts within one piece.
void CWrapPolyPtTool::Unwrap()
{
    Passert(m_PolyPtCount.GetCount() == m_PtScaling.GetCount());
    CArray<CPoint>& logicalOut = m_Input.Logical();
    CArray<DPoint2>& mapOut = m_Input.Map();
    logicalOut.RemoveAll();
    mapOut.RemoveAll();
    const double min = m_Dlg.m_minValue;
    const double max = m_Dlg.m_maxValue;
    const double scale = m_Dlg.m_wrapScale;
    const bool alongY = m_Dlg.m_unwrapAlongY != 0;
    const double range = std::fabs(max - min);
    const bool reversed = min > max;
    const DMat2 worldToLogical = Doc().GetWorldToLogicalMatrix();
    int index = 0;
    for (int piece = 0; piece < m_PolyPtCount.GetSize(); ++piece) {
        const int level = m_PtScaling[piece];
        for (int i = 0; i < m_PolyPtCount[piece]; ++i, ++index) {
            DPoint2 world = m_allRealpts[index];
            CPoint logical = m_allPts[index];
            // a band without width leaves every piece where it is
            if (level != 0 && range != 0) {
                // The reference picks the wrapped coordinate; the other one keeps its value.
                double& v = alongY ? world.y : world.x;
                const double band = scale * range;
                const double shift = reversed ? -band * level : band * level;
                // With a minimum of 0, a maximum of 10 and a scale of 1, the value 3 at level 1
                // becomes 0 + 10 + 3 = 13. On the reversed scale from 10 to 0 the shift is -10,
                // and 3 becomes 10 - 10 - 7 = -7.
                v = min + shift + (v - min) * band / range;
                POINT p;
                // The logical point is computed again from the shifted map point, so that the two
                // arrays still describe the same place.
                worldToLogical.Transform(&world, &p, 1);
                logical = CPoint(p.x, p.y);
            }
            mapOut.Add(world);
            logicalOut.Add(logical);
        }
    }
    // Needed because the arrays were filled directly and not through Append.
    m_Input.Recount();
}

// Wants at least two points in the current piece, however many the closed pieces hold; otherwise
// it returns null and changes nothing. The finished line is in the display list on return, so the
// caller must not delete it.
CDrawPolyline* CWrapPolyPtTool::CreateWrappedPolyline(CPlotixView* view)
{
    if (m_Input.Logical().GetSize() < 2) return nullptr;
    ClosePiece();
    Unwrap();
    Passert(m_Input.Logical().GetSize() >= 2);
    Passert(m_Input.Map().GetSize() >= 2);
    CPlotixDoc& doc = Doc();
    auto* line = new CDrawPolyline(&m_Input.Logical(), &m_Input.Map(), doc.GetDefaultLineAttr(), static_cast<BYTE>(doc.GetCurrentLayerId()));
    line->UpdateRealEndPoints();
    if (doc.GetSnapPolylineEnds()) doc.m_DispList.SnapPolylineEnds(line, nullptr);
    doc.m_DispList.AddObjectToLayer(line);
    doc.AddUndo(UNDO_CREATION, &doc.m_DispList, view, line);
    return line;
}

// Clears the collected points and pieces before it decides whether the tool stays, so a tool that
// stays can begin the next line at once.
void CWrapPolyPtTool::FinishObject(CPlotixView* view, CDrawPolyline* line)
{
    ApplyNewObjectData(view, *line);
    line->RecalcMeasures();
    EmptyPiece();
    Release(view);
    // the next line starts afresh: no earlier pieces, level 0
    m_allPts.RemoveAll();
    m_allRealpts.RemoveAll();
    m_PolyPtCount.RemoveAll();
    m_PtScaling.RemoveAll();
    m_wrapLevel = 0;
    if (view) {
        // the pieces were drawn where they were digitized, away from the
        // shifted line: the whole view is drawn again without them
        view->Invalidate(FALSE);
        CRect bounds = line->GetBounds();
        bounds.NormalizeRect();
        view->SetModifiedAndUpdate(&bounds);
    } else {
        // Without a view there is nothing to redraw, but the document still has to count as
        // modified.
        Doc().SetModifiedFlag(TRUE);
    }
    ObjectBeep();
    if (!ToolStaysAfterObject(view)) EndTool();  // deletes this tool
}

bool CWrapPolyPtTool::OnCommand(CPlotixView*, UINT id) { return DrawingCommandFilter(id, ID_WRAPPED_POLYLINE, ID_ACTIVATE_TABLET); }

void CWrapPolyPtTool::OnTabletPoint(CPlotixView* view, const DPoint2& tabletPoint, int function)
{
    const CPoint point = TabletPointToLogical(tabletPoint);
    CPoint p = point;
    switch (function) {
    // Passes the unconstrained point, because OnMouseMove applies the constraint itself; the
    // digitizing cases do it here.
    case TB_NOTHING: OnMouseMove(view, 0, point); break;
    case TB_DIGITIZE:
        ConstrainPoint(view, &p);
        AddPoint(view, p);
        break;
    case TB_FINISH:
        // Finishing without a started piece does nothing. Otherwise the point under the cursor is
        // offered as the last one before Enter is simulated.
        if (m_Input.Count() == 0) break;
        ConstrainPoint(view, &p);
        AddPoint(view, p);
        OnKeyDown(view, VK_RETURN, 1, 0);
        break;
    case TB_CANCEL:
    case TB_NEW_POINT:
    case TB_NEW_POLYLINE:
    case TB_NEW_POLYGON:
    // Each of these functions acts as Escape, which deletes the tool, so no member may be used
    // afterwards.
    case TB_NEW_WRAPPED: OnKeyDown(view, VK_ESCAPE, 1, 0); break;
    case TB_SNAP_SEGMENT:
    case TB_SNAP_VERTEX: {
        DPoint2 snapped(p.x, p.y);
        if (function == TB_SNAP_SEGMENT)
            Doc().m_DispList.SnapToNearestSegment(snapped);
        else
            Doc().m_DispList.SnapToNearestVertex(snapped);
        // The snapped point is not constrained again, which could move it off the segment or
        // vertex. The casts cut its coordinates to whole logical units.
        AddPoint(view, CPoint(static_cast<int>(snapped.x), static_cast<int>(snapped.y)));
        break;
    }
    case TB_UNDO: OnKeyDown(view, VK_BACK, 1, 0); break;
    default: break;
    }
}

// Draws the closed pieces where they were digitized, not where Unwrap will put them. The points
// are converted at every drawing, so they follow the view when it scrolls.
void CWrapPolyPtTool::DrawPieces(QPainter* p)
{
    CPlotixView* view = HookedView();
    if (!p || !view) return;
    const COLORREF c = Doc().GetDefaultLineAttr().m_color;
    p->setPen(QPen(QColor(GetRValue(c), GetGValue(c), GetBValue(c)), 1));
    int index = 0;
    for (int piece = 0; piece < m_PolyPtCount.GetSize(); ++piece) {
        QPolygon line;
        for (int i = 0; i < m_PolyPtCount[piece]; ++i, ++index) {
            CPoint q = m_allPts[index];
            view->LogicalToClient(&q, 1);
            line << QPoint(q.x, q.y);
        }
        p->drawPolyline(line);
    }
}

void CWrapPolyPtTool::DrawOverlay(GraphicsPX& g)
{
    CPlotixView* view = HookedView();
    QPainter* p = g.GetPainter();
    if (!p || !view) return;
    p->save();
    DrawPieces(p);
    const COLORREF c = Doc().GetDefaultLineAttr().m_color;
    p->setPen(QPen(QColor(GetRValue(c), GetGValue(c), GetBValue(c)), 1));
    QPolygon piece;
    for (int i = 0; i < m_Input.Logical().GetSize(); ++i) {
        CPoint q = m_Input.Logical()[i];
        view->LogicalToClient(&q, 1);
        piece << QPoint(q.x, q.y);
    }
    if (piece.size() > 1) p->drawPolyline(piece);
    if (m_bRubber && m_Input.Count() > 0) {
        CPoint a = m_Input.Last(), b = m_RubberEnd;
        view->LogicalToClient(&a, 1);
        view->LogicalToClient(&b, 1);
        // Inverts the pixels beneath, so the rubber line shows on light and dark ground alike. It
        // is set after the pieces are drawn, which keep their line colour, and restore puts the
        // painter's earlier mode back.
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        p->drawLine(a.x, a.y, b.x, b.y);
    }
    p->restore();
}
