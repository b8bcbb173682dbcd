/*
 * Turns the selection with the mouse in three steps that share the members: the press fixes the
 * centre and the start angle, the moves recompute angle and outline from the unchanged start
 * rectangle, and the release hands the last angle to the display list. The objects stay as they
 * are until the release, so giving up needs only the outline erased and the mouse freed. The
 * outline is drawn by inversion, so m_bOutlineShown must tell whether it is up, and m_outline must
 * not change between drawing and erasing.
 */
#include "RotateTool.h"

#include "DigitizeSupport.h"
#include "ToolResources.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawObject.h"
#include "view/PlotixView.h"

#include <plotix_err/ErrorReporter.h>
#include <winapi/VirtualKeys.h>


#include <cmath>
#include <numbers>

using namespace digitize;

namespace {

constexpr UINT kRotateCursor = 1019;
constexpr int kRepaintMargin = 90000;

// Called before and after the rotation, so that both the old and the new place of the first
// selected object are repainted.
void RepaintFirstSelected(CPlotixView* view)
{
    CDrawObject* first = Doc().m_DispList.GetFirstSelected();
    if (!first) return;
    CRect bounds = first->GetBounds();
    view->InvalidateLogicalRect(bounds, TRUE, kRepaintMargin);
}

}  // namespace

namespace rotate {

CPoint RectCenter(const CRect& r) { return CPoint((r.left + r.right + 1) / 2, (r.top + r.bottom + 1) / 2); }

double AngleOf(const CPoint& center, CPoint p)
{
    // The shift touches only the by-value copy and gives atan2 the vector (1, 0), hence 0 degrees.
    if (p == center) p.x += 1;
    double degrees = std::atan2(static_cast<double>(p.y - center.y), static_cast<double>(p.x - center.x)) * 180.0 / std::numbers::pi;
    // A point with the centre's x and a smaller y gives -90 and becomes 270.
    if (degrees < 0) degrees += 360.0;
    return degrees;
}

std::array<CPoint, 5> TurnedOutline(const CRect& r, const CPoint& center, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const CPoint corners[4] = {CPoint(r.left, r.top), CPoint(r.right, r.top), CPoint(r.right, r.bottom),
                               CPoint(r.left, r.bottom)};
    std::array<CPoint, 5> out{};
    for (int i = 0; i < 4; ++i) {
        const double dx = corners[i].x - center.x, dy = corners[i].y - center.y;
        // A positive angle lowers the value AngleOf gives: at 90 degrees the offset (10, 0)
        // becomes (0, -10), which AngleOf reads as 270.
        out[i].x = static_cast<int>(std::lround(center.x + dx * c + dy * s));
        out[i].y = static_cast<int>(std::lround(center.y + dy * c - dx * s));
    }
    out[4] = out[0];
    return out;
}

}  // namespace rotate

CRotateTool::CRotateTool() : CTool(ID_FREE_ROTATE) { m_hCursor = LoadToolCursor(kRotateCursor); }

CRotateTool::~CRotateTool()
{
    // Still set only when the tool goes away in mid-rotation, since EndRotation clears it.
    if (m_bOutlineShown) DrawOutline();
}

void CRotateTool::DrawOutline()
{
    if (!m_pView) return;
    CToolOverlay::Figure outline;
    outline.style = CToolOverlay::FigureStyle::DottedPolyline;
    outline.color = RGB(0, 0, 0);
    outline.pts.assign(m_outline.begin(), m_outline.end());
    m_pView->GetToolOverlay().InvertFigure(std::move(outline));
}

void CRotateTool::OnLButtonDown(CPlotixView* view, UINT, const CPoint& point)
{
    if (!view) return;
    CRect sel;
    Doc().m_DispList.GetSelectedExtents(sel);
    sel.NormalizeRect();
    // edges count as inside; nothing selected gives an empty rectangle
    if (sel.IsRectEmpty() || point.x < sel.left || point.x > sel.right || point.y < sel.top || point.y > sel.bottom)
        return;
    m_pView = view;
    m_selRect = sel;
    CaptureMouse(view);
    m_bRotating = true;
    m_center = rotate::RectCenter(m_selRect);
    m_startAngle = rotate::AngleOf(m_center, point);
    m_angle = 0.0;
    m_outline = rotate::TurnedOutline(m_selRect, m_center, m_angle);
    DrawOutline();
    m_bOutlineShown = true;
}

void CRotateTool::OnMouseMove(CPlotixView* view, UINT, const CPoint& point)
{
    if (!m_bRotating || !view || view != m_pView) return;
    // Erase first, while m_outline still holds the figure on screen.
    if (m_bOutlineShown) DrawOutline();
    // Start minus current matches the turning sense of TurnedOutline: from 10 to 350 degrees gives
    // -340, then 20.
    m_angle = m_startAngle - rotate::AngleOf(m_center, point);
    if (m_angle < 0) m_angle += 360.0;
    m_outline = rotate::TurnedOutline(m_selRect, m_center, m_angle);
    DrawOutline();
    m_bOutlineShown = true;
}

void CRotateTool::OnLButtonUp(CPlotixView* view, UINT, const CPoint&)
{
    if (!view) return;
    if (m_bRotating && view == m_pView) {
        CPlotixDoc& doc = Doc();
        CDisplayList& list = doc.m_DispList;
        RepaintFirstSelected(view);
        // The step is opened before the objects turn and is passed on to RotateSelected. The angle
        // is that of the last move; the release point is not used.
        CUndo* step = doc.AddUndo(UNDO_ROTATE, &list, view, nullptr);
        list.RotateSelected(m_center, m_angle, step);
        RepaintFirstSelected(view);
        view->SetModifiedAndUpdate();
        EndRotation();
    }
    // Reached also when the press missed the selection, so a click elsewhere ends a tool that is
    // not sticky.
    if (!m_bSticky) {
        CPlotixDoc* doc = CPlotixDoc::GetCurrent();
        if (!doc || doc->GetTool() != this)
            plotix_err::CErrorReporter::Instance().Throw(
                CString(u"Passert failed: Plotix.GetPlotDoc()->GetTool() == this"), nullptr,
                plotix_err::SourceName(__FILE__), __LINE__);
        EndTool();  // deletes this tool
    }
}

void CRotateTool::EndRotation()
{
    if (!m_bRotating || !m_pView) return;
    if (m_bOutlineShown) DrawOutline();
    // Cleared so that the destructor does not invert the outline back onto the view.
    m_bOutlineShown = false;
    m_bRotating = false;
    ReleaseMouse(m_pView);
}

void CRotateTool::OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (!view) return;
    if (nChar == VK_ESCAPE) {
        EndRotation();
        EndTool();  // deletes this tool
        return;
    }
    CTool::OnKeyDown(view, nChar, nRepCnt, nFlags);
}

bool CRotateTool::OnCommand(CPlotixView* view, UINT id)
{
    if (!view) return true;
    if (id == ID_TOOL_MAKE_STICKY) {
        m_bSticky = true;
        return true;
    }
    // Any command but the sticky one gives up the rotation. The return after EndTool reads only a
    // local, no member.
    EndRotation();
    const bool own = id == ID_FREE_ROTATE;
    EndTool();  // deletes this tool
    return !own;
}
