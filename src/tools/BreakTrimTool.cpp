/*
 * Turns one click into a cut of the selected polyline: the press snaps the point to the nearest
 * segment and hands it to the installed line breaker, and the release ends the tool. A breaker
 * must be installed before the first press on the page, or the check there fails. While the cut
 * runs, m_bCutting keeps the document's own update from deleting the tool inside its handler.
 */
#include "BreakTrimTool.h"

#include "DigitizeSupport.h"
#include "ToolResources.h"

#include "doc/PlotixDoc.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"

#include <plotix_err/ErrorReporter.h>

namespace {
constexpr UINT kBreakCursor = 212;
constexpr UINT kTrimCursor = 213;

tools::ILineBreaker* g_breaker = nullptr;

}  // namespace

void tools::SetLineBreaker(ILineBreaker* breaker) { g_breaker = breaker; }
tools::ILineBreaker* tools::GetLineBreaker() { return g_breaker; }

CBreakTrimTool::CBreakTrimTool(UINT commandId) : CTool(commandId)
{
    m_hCursor = LoadToolCursor(commandId == ID_BREAK_POLYLINE ? kBreakCursor : kTrimCursor);
}

void CBreakTrimTool::OnLButtonDown(CPlotixView* view, UINT, const CPoint& point)
{
    // A press off the page cuts nothing, yet its release still ends the tool.
    if (!view->IsInPage(point)) return;
    CPlotixDoc& doc = digitize::Doc();
    DPoint2 at(point.x, point.y);
    doc.m_DispList.SnapToNearestSegment(at);
    auto* polyline = dynamic_cast<CDrawPolyline*>(doc.m_DispList.GetFirstSelected());
    Passert(polyline);
    tools::ILineBreaker* breaker = tools::GetLineBreaker();
    Passert(breaker);
    // The cut refreshes the document; this tool ends at the button's release.
    m_bCutting = true;
    const bool both = GetToolId() == ID_BREAK_POLYLINE;
    breaker->BreakPolyline(view, polyline, at, both ? UNDO_BREAK_LINE : UNDO_TRIM_LINE, both);
    doc.UpdateAllViews(nullptr);
    m_bCutting = false;
}

void CBreakTrimTool::OnLButtonUp(CPlotixView*, UINT, const CPoint&)
{
    EndTool();  // deletes this tool
}

bool CBreakTrimTool::OnCommand(CPlotixView*, UINT id)
{
    if (id == digitize::kStickyCommand) return true;  // passes; the tool still ends at the next release
    // Compared first, because EndTool deletes the object that GetToolId reads.
    const bool own = id == GetToolId();
    EndTool();  // deletes this tool
    return !own;
}

void CBreakTrimTool::OnDocumentUpdated()
{
    if (!m_bCutting) EndTool();  // deletes this tool
}
