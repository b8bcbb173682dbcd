/*
 * Handles picking, rubber-band selection and dragging as a small state machine kept in
 * m_DragState. A press of the plain tool runs ClickSelect, which either arms a drag or reports a
 * miss that leads to RubberBandSelect; a move beyond the threshold turns ARMED into DRAGGING; the
 * release moves the objects and returns to IDLE. While dragging only m_DragRect moves, and the
 * objects stay in place until the release, where the undo records are made first. Mouse points
 * arrive in logical units, whereas the selection frame, the threshold and the rubber band work in
 * client pixels, so the code converts between the two.
 */
#include "SelectTool.h"

#include "DigitizeSupport.h"
#include "ToolResources.h"
#include "doc/PlotixDoc.h"
#include "doc/PropertyInspector.h"
#include "doc/undo/Undo.h"
#include "objects/DrawObject.h"
#include "view/DockPane.h"
#include "view/MainFrm.h"
#include "view/PlotixView.h"
#include "view/RubberBand.h"

#include <mfcwnd/WaitCursor.h>
#include <winapi/VirtualKeys.h>

#include <QCursor>
#include <QWidget>

#include <cmath>

using namespace digitize;

namespace {

constexpr UINT kBlockCursor = 393;
constexpr UINT kMoveCursor = 32646;

CDisplayList& List() { return Doc().m_DispList; }

// Repaints the logical rectangle (when not empty) with a margin of a part
// of its width.
void RepaintBounds(CPlotixView* view, CRect bounds, BOOL erase, double part)
{
    if (bounds.IsRectEmpty()) return;
    // The margin is cut to whole units: a width of 1005 with part 0.1 gives 100.
    view->InvalidateLogicalRect(bounds, erase, static_cast<int>(bounds.Width() * part));
}

}  // namespace

CSelectTool::CSelectTool(bool block) : CTool(ID_TOOL_SELECT), m_bBlock(block)
{
    if (block) {
        SetToolId(ID_TOOL_BLOCK_SELECT);
        m_hCursor = LoadToolCursor(kBlockCursor);
    }
    m_hDragCursor = LoadToolCursor(kMoveCursor);
}

CSelectTool::~CSelectTool()
{
    // A tool deleted in mid-drag would leave its rectangle in the overlay; inverting the same
    // figure again removes it.
    if (m_ShownRect && m_pView) m_pView->GetToolOverlay().InvertFigure(*m_ShownRect);
}

void CSelectTool::ClampToPage(CPoint& point)
{
    const CRect page = Doc().GetPageRect();
    // std::clamp needs the smaller bound first, and min and max provide it for either orientation
    // of the page: with top 1000 and bottom 0, y = 1200 becomes 1000.
    point.x = std::clamp(point.x, std::min(page.left, page.right), std::max(page.left, page.right));
    point.y = std::clamp(point.y, std::min(page.top, page.bottom), std::max(page.top, page.bottom));
}

CRect CSelectTool::TrackerRect() const
{
    if (!m_pView || !m_pView->m_bShowSelection || List().GetSelCount() == 0) return CRect();
    CRect extents;
    List().GetSelectedExtents(extents);
    CRect tracker = m_pView->LogicalRectToClient(extents);
    tracker.NormalizeRect();
    // Two pixels on each side give even a flat horizontal line a frame to press on.
    tracker.InflateRect(2, 2);
    return tracker;
}

// ---- pressing

void CSelectTool::OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point)
{
    if (!view || !view->IsInPage(point)) return;
    m_pView = view;
    m_LastPoint = m_DragOrigin = point;
    m_DragThreshold = 15;
    CPoint client = point;
    if (!m_bBlock) {
        // ClickSelect returns false both for a press inside the frame and for a miss; the state
        // tells them apart, and only the miss starts the band.
        if (!ClickSelect(flags, point) && m_DragState != DRAG_ARMED) {
            view->LogicalToClient(&client, 1);
            RubberBandSelect(client);
        }
    } else {
        view->LogicalToClient(&client, 1);
        RubberBandSelect(client);
        if (!m_bSticky) {
            // The status is updated before EndTool, as the tool and its members are gone
            // afterwards.
            view->UpdateSelectionStatus();
            EndTool();  // deletes this tool
            return;
        }
    }
    CDisplayList& list = List();
    // These tests look at the selection just made, so they must follow it; the second may take
    // back the ARMED state set above.
    if (list.GetSelCountOfType(VTOBJ_TEXT) == 1 || list.GetSelCountOfType(VTOBJ_MTTEXT) == 1) m_DragThreshold = 10;
    // an image backdrop is never dragged
    if (!list.NoSelectedWithStatusBit4()) m_DragState = DRAG_IDLE;
    view->UpdateSelectionStatus();
    view->SetFocus();
}

bool CSelectTool::ClickSelect(UINT flags, const CPoint& point)
{
    CPlotixView* view = m_pView;
    if (!view || !view->IsInPage(point)) {
        m_DragState = DRAG_IDLE;
        return false;
    }
    const bool shift = (flags & MK_SHIFT) != 0;
    const bool ctrl = (flags & MK_CONTROL) != 0;
    // a press inside the selection's frame prepares a drag
    const CRect tracker = TrackerRect();
    CPoint client = point;
    view->LogicalToClient(&client, 1);
    if (!tracker.IsRectEmpty() && tracker.PtInRect(client) && !shift && !ctrl) {
        m_DragState = DRAG_ARMED;
        return false;
    }

    CPlotixDoc& doc = Doc();
    CDisplayList& list = List();
    // Drawing is forced on for the repaints in this method, and the former setting is put back
    // after each.
    const bool drawing = view->m_bDrawEnabled;
    view->m_bDrawEnabled = true;
    // The frame is hidden while the old selection is repainted; UpdateWindow paints at once,
    // before the flag is set again.
    view->m_bShowSelection = false;
    CRect before;
    // Read before DeselectAll, since the extents cover selected objects only.
    list.GetSelectedExtents(before);
    if (!shift) {
        list.DeselectAll();
        if (!before.IsRectEmpty()) {
            RepaintBounds(view, before, FALSE, 0.5);
            doc.UpdateAllViews(view, 0, nullptr);
            view->UpdateWindow();
        }
    }
    view->m_bDrawEnabled = drawing;
    view->m_bShowSelection = true;

    CDrawObject* picked = nullptr;
    if (ctrl || shift) {
        // The search goes on from the last pick and starts anew when it finds nothing, so repeated
        // clicks wrap round the pile. Ctrl alone has already deselected everything and so moves
        // the selection to another object, while Shift keeps the rest.
        picked = list.FindObjectAtPoint(view->m_pLastPicked, point);
        if (!picked) picked = list.FindObjectAtPoint(nullptr, point);
    } else {
        picked = list.FindObjectAtPoint(nullptr, point);
    }
    if (!picked) {
        m_DragState = DRAG_IDLE;
        // A miss also empties the property inspector; the false result lets OnLButtonDown start
        // the rubber band.
        if (CPropertyInspector* inspector = GetPropertyInspector()) inspector->Clear();
        return false;
    }
    if (shift && picked->IsSelected()) {
        picked->Deselect();
    } else {
        picked->Select(true);
        m_DragState = DRAG_ARMED;
    }
    // Remembered even when Shift has just deselected it, so that the next search continues from
    // here.
    view->m_pLastPicked = picked;

    view->m_bDrawEnabled = true;
    CRect after;
    list.GetSelectedExtents(after);
    if (!after.IsRectEmpty()) {
        RepaintBounds(view, after, FALSE, 0.1);
        view->Invalidate(TRUE);
        view->UpdateWindow();
        doc.UpdateAllViews(view, 0, nullptr);
    }
    view->m_bDrawEnabled = drawing;
    return true;
}

bool CSelectTool::RubberBandSelect(const CPoint& client)
{
    CPlotixView* view = m_pView;
    CDisplayList& list = List();
    CRect band;
    // Without a band the selection stays as it was, but the code below still arms and repaints it.
    if (TrackViewRubberBand(view, client, band)) {
        CWaitCursor wait;
        band.NormalizeRect();
        CRect logical = view->ClientRectToLogical(band);
        // Normalized a second time because the conversion to logical units can swap the edges.
        logical.NormalizeRect();
        // the plain tool takes what the band touches, the block variant
        // what lies wholly inside it
        list.SelectInRect(logical, !m_bBlock);
    }
    const bool drawing = view->m_bDrawEnabled;
    view->m_bDrawEnabled = true;
    CRect bounds;
    list.GetSelectedExtents(bounds);
    if (!bounds.IsRectEmpty()) {
        m_DragState = DRAG_ARMED;
        RepaintBounds(view, bounds, FALSE, 0.1);
        Doc().UpdateAllViews(view, 0, nullptr);
        view->UpdateWindow();
    }
    view->m_bDrawEnabled = drawing;
    return true;
}

// ---- dragging

void CSelectTool::DrawDragRect()
{
    // The corners go through pixels and back, so that the extra margin is one pixel at any zoom.
    CRect client = m_pView->LogicalRectToClient(m_DragRect);
    client.NormalizeRect();
    client.InflateRect(1, 1);
    CPoint corners[4] = {CPoint(client.left, client.top), CPoint(client.right, client.top),
                         CPoint(client.right, client.bottom), CPoint(client.left, client.bottom)};
    m_pView->ClientToLogical(corners, 4);
    CToolOverlay::Figure rect;
    rect.style = CToolOverlay::FigureStyle::DottedPolyline;
    rect.color = RGB(0, 0, 128);
    rect.pts = {corners[0], corners[1], corners[2], corners[3], corners[0]};
    m_pView->GetToolOverlay().InvertFigure(rect);
    // The exact figure is kept because m_DragRect moves on, and erasing means inverting the very
    // figure that was drawn.
    m_ShownRect = std::move(rect);
}

void CSelectTool::EraseDragRect()
{
    if (!m_ShownRect) return;
    m_pView->GetToolOverlay().InvertFigure(*m_ShownRect);
    m_ShownRect.reset();
}

void CSelectTool::OnMouseMove(CPlotixView* view, UINT flags, const CPoint& point)
{
    // Moves count only with the left button down and in the view that was pressed, so a state left
    // at ARMED after a release does nothing.
    if (!(flags & MK_LBUTTON) || !view || view != m_pView) return;
    CPoint p = point;
    if (m_DragState == DRAG_ARMED) {
        ClampToPage(p);
        CPoint pts[2] = {m_LastPoint, p};
        view->LogicalToClient(pts, 2);
        const double dx = pts[1].x - pts[0].x, dy = pts[1].y - pts[0].y;
        // The distance is in pixels: with threshold 15, an offset of (10, 10) is about 14.1 and
        // waits, while (9, 12) is exactly 15 and starts the drag.
        if (std::sqrt(dx * dx + dy * dy) < m_DragThreshold) return;
        // the way to the threshold is not part of the move
        m_LastPoint = m_DragOrigin = p;
        m_DragState = DRAG_DRAGGING;
        Doc().SetCursor(m_hDragCursor);
        List().GetSelectedExtents(m_DragRect);
        DrawDragRect();
        CaptureMouse(view);
        return;
    }
    if (m_DragState != DRAG_DRAGGING) return;
    ClampToPage(p);
    EraseDragRect();
    bool show = true;
    CPoint client = p;
    view->LogicalToClient(&client, 1);
    CRect area;
    view->GetClientRect(&area);
    // The point tested is already clamped to the page, so a mouse beyond the page does not scroll
    // while the page's edge lies within the window.
    if (!area.PtInRect(client)) {
        // at the window's edge: scroll a line, and the rectangle waits for
        // the next move
        show = false;
        POINT at{client.x, client.y};
        view->AutoScroll(nullptr, &at, false);
        if (QWidget* w = view->GetWidget()) {
            // The scroll has shifted the mapping, so the event's point is stale; the mouse is read
            // afresh and converted with the new mapping.
            const QPoint local = w->mapFromGlobal(QCursor::pos());
            p = CPoint(local.x(), local.y());
            view->ClientToLogical(&p, 1);
        }
    }
    ClampToPage(p);
    // Adding up the steps between clamped points keeps the rectangle's total shift equal to the
    // distance from m_DragOrigin, which the release uses.
    m_DragRect.OffsetRect(p.x - m_LastPoint.x, p.y - m_LastPoint.y);
    m_LastPoint = p;
    if (show) DrawDragRect();
}

void CSelectTool::OnLButtonUp(CPlotixView* view, UINT, const CPoint& point)
{
    // A press that never passed the threshold ends here with nothing moved.
    if (m_DragState != DRAG_DRAGGING || !view || view != m_pView) return;
    CPoint p = point;
    ClampToPage(p);
    EraseDragRect();
    m_DragState = DRAG_IDLE;
    CPlotixDoc& doc = Doc();
    doc.SetCursor(m_hCursor);
    ReleaseMouse(view);

    CDisplayList& list = List();
    // Both old areas are read before the move, as the selection yields only the new ones
    // afterwards.
    CRect before;
    list.GetSelectedExtents(before);
    const CRect frameBefore = view->SelectionFrameArea();
    // m_DragOrigin was reset when the threshold was passed: a press at x = 1000, the threshold at
    // 1200 and a release at 1700 move the objects by 500.
    const CPoint offset(p.x - m_DragOrigin.x, p.y - m_DragOrigin.y);
    // The records are added before MoveSelected changes the objects; without a step the move still
    // goes ahead.
    if (CUndo* step = doc.AddUndo(UNDO_MOVE, nullptr, view, nullptr)) step->AddMoveRecords(&list, offset.x, offset.y);
    list.MoveSelected(offset);
    list.RecalcAllMeasures();
    // Where the selection and its frame were, once they have gone from
    // there: opening the step may already have painted the window.
    RepaintBounds(view, before, TRUE, 0.1);
    if (!frameBefore.IsRectEmpty()) view->InvalidateRect(&frameBefore, FALSE);

    CRect bounds;
    list.GetSelectedExtents(bounds);
    view->SetModifiedAndUpdate(&bounds);
    doc.SetModifiedFlag(TRUE);
    doc.UpdateAllViews(view, 0, nullptr);
    RepaintBounds(view, bounds, TRUE, 0.1);
    view->UpdateSelectionStatus();
}

// ---- double-click, keys, commands

void CSelectTool::OnLButtonDblClk(CPlotixView* view, UINT, const CPoint& point)
{
    if (!view || !view->IsInPage(point)) return;
    m_pView = view;
    CDisplayList& list = List();
    // Exactly one selected object is needed, so GetFirstSelected below has one to return. The
    // point picks nothing here; the first press of the double-click has done that.
    if (list.GetSelCount() != 1) return;
    if (CMainFrame* frame = CPlotixView::GetMainFrame(view)) {
        CDockPane& pane = frame->GetPropertyPane();
        if (pane.GetSafeHwnd()) pane.ShowControlBar(TRUE, FALSE, TRUE);
    }
    list.GetFirstSelected()->EditContent(0);
}

void CSelectTool::OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Esc never ends the select tool
    if (nChar == VK_ESCAPE) return;
    // Navigation keys are taken first, and what is left goes to the base class.
    if (HandleViewNavigationKey(view, nChar)) return;
    CTool::OnKeyDown(view, nChar, nRepCnt, nFlags);
}

bool CSelectTool::OnCommand(CPlotixView*, UINT id)
{
    // The plain tool stays whatever the command; the block variant ends on all but the sticky one.
    if (!m_bBlock) return true;
    if (id == ID_TOOL_MAKE_STICKY) {
        m_bSticky = true;
        return true;
    }
    EndTool();  // deletes this tool
    return true;
}
