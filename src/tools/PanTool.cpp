/*
 * Each move sets the view's origin to the one saved at the press plus the whole mouse offset since
 * then, so rounding does not build up over a drag.
 */
#include "PanTool.h"

#include "DigitizeSupport.h"
#include "ToolResources.h"
#include "doc/PlotixDoc.h"
#include "view/PlotixView.h"

using namespace digitize;

namespace {

constexpr UINT kHandCursor = 297;
constexpr UINT kGrabCursor = 312;

}  // namespace

CPanTool::CPanTool() : CTool(ID_TOOL_PAN)
{
    m_hCursor = LoadToolCursor(kHandCursor);
    m_hGrabCursor = LoadToolCursor(kGrabCursor);
    m_bSticky = true;
}

CPanTool::~CPanTool()
{
    // A tool deleted in the middle of a drag still holds the capture.
    if (m_bDragging) ReleaseMouse(HookedView());
    if (m_hCursor) DestroyIcon(m_hCursor);
    if (m_hGrabCursor) DestroyIcon(m_hGrabCursor);
}

void CPanTool::OnLButtonDown(CPlotixView* view, UINT, const CPoint& point)
{
    if (!view) return;
    view->GetZoomState(&m_OriginX, &m_OriginY, &m_Zoom);
    m_Press = point;
    // Kept in client pixels, because logical coordinates shift under the mouse as the view moves.
    view->LogicalToClient(&m_Press, 1);
    CaptureMouse(view);
    Doc().SetCursor(m_hGrabCursor);
    m_bDragging = true;
}

void CPanTool::OnMouseMove(CPlotixView* view, UINT, const CPoint& point)
{
    if (!m_bDragging || !view) return;
    CPoint client = point;
    view->LogicalToClient(&client, 1);
    // With origin (20, 10) and a press at (100, 80), moving to (130, 70) gives origin (50, 0).
    view->SetZoom(m_OriginX + (client.x - m_Press.x), m_OriginY + (client.y - m_Press.y), m_Zoom);
}

void CPanTool::OnLButtonUp(CPlotixView* view, UINT, const CPoint&)
{
    if (!m_bDragging) return;
    m_bDragging = false;
    Doc().SetCursor(m_hCursor);
    ReleaseMouse(view);
}

bool CPanTool::OnCommand(CPlotixView*, UINT id) { return EndingCommandFilter(id); }
