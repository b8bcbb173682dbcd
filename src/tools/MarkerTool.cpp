/*
 * Places symbols and texts at points on the page. Mouse presses and tablet points for symbols meet
 * in PlaceSymbol, which builds the object, gives it data and labels, repaints it and then decides
 * whether the tool stays. The text tool opens an editor at each press inside the page and creates
 * its object only if the edit is accepted. Both tools can delete themselves through EndTool, so
 * nothing may use a member after that call.
 */
#include "MarkerTool.h"

#include "DigitizeSupport.h"
#include "ToolResources.h"
#include "doc/DocDialogs.h"
#include "doc/PlotixDoc.h"
#include "doc/Tablet.h"
#include "objects/DrawMText.h"
#include "objects/DrawMarker.h"
#include "objects/MtxArrayLegacy.h"
#include "view/PlotixView.h"

using namespace digitize;

namespace {

constexpr UINT kTextCursor = 206;

}  // namespace

// --- symbols

CMarkerTool::CMarkerTool(int mode) : CTool(ID_TOOL_SYMBOL), m_nMode(mode)
{
    m_hCursor = LoadDigitizeCursor();
    ShowAutoIdStatus(HookedView());
}

CMarkerTool::~CMarkerTool()
{
    if (m_hCursor) DestroyIcon(m_hCursor);
    if (CPlotixView* view = HookedView()) view->ResetStatusBar();
}

void CMarkerTool::OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (HandleViewNavigationKey(view, nChar)) return;
    CTool::OnKeyDown(view, nChar, nRepCnt, nFlags);
}

void CMarkerTool::OnLButtonDown(CPlotixView* view, UINT, const CPoint& point)
{
    if (!InsidePage(point)) return;
    PlaceSymbol(view, point, true);
}

void CMarkerTool::PlaceSymbol(CPlotixView* view, const CPoint& point, bool byMouse)
{
    CPlotixDoc& doc = Doc();
    auto* symbol = new CDrawMarker(DPoint2(point.x, point.y), LogicalToMap(point), doc.GetDefaultMarkerAttr(),
                                   static_cast<BYTE>(doc.GetCurrentLayerId()));
    doc.m_DispList.AddObjectToLayer(symbol);
    if (byMouse) doc.AddUndo(UNDO_CREATION, &doc.m_DispList, view, symbol);
    ApplyNewObjectData(view, *symbol);
    // the locator of the polygon builder looks for the flag, however the
    // symbol was placed
    if (m_nMode == POLYGON_MARKERS) symbol->SetPolygonMarker(1);
    CDigitObjSett& sett = doc.GetDigitObjSett();
    // Labels come after ApplyNewObjectData, when the symbol already has its data values.
    sett.AddSymbolLabels(*symbol);
    ObjectBeep();
    // The margin is a share of the symbol's width: at 200 units wide it is 30 for a mouse press
    // and 20 for a tablet point.
    RepaintNewObject(view, *symbol, byMouse ? 0.15 : 0.1, byMouse);
    // With automatic IDs on, only the numbering decides whether the tool stays; m_bCreateSeveral
    // counts only when they are off.
    if (sett.m_bAutoIncrement) {
        if (!sett.NextAutoID(false))
            EndTool();  // deletes this tool
        else if (byMouse)
            ShowAutoIdStatus(view);
    } else if (!sett.m_bCreateSeveral) {
        EndTool();  // deletes this tool
    }
}

bool CMarkerTool::OnCommand(CPlotixView*, UINT id)
{
    // both modes have the symbol tool's id; each stays for its own command
    const UINT own = m_nMode == POLYGON_MARKERS ? UINT{ID_POLYGON_MARKER} : UINT{ID_TOOL_SYMBOL};
    return DrawingCommandFilter(id, own, ID_ACTIVATE_TABLET);
}

void CMarkerTool::OnTabletPoint(CPlotixView* view, const DPoint2& point, int function)
{
    switch (function) {
    // PlaceSymbol expects logical units and derives the map point from them, so the tablet point
    // is converted first.
    case TB_DIGITIZE: PlaceSymbol(view, TabletPointToLogical(point), false); break;
    case TB_CANCEL:
    case TB_NEW_POINT:
    case TB_NEW_POLYLINE:
    case TB_NEW_POLYGON: EndTool(); break;  // deletes this tool
    default: break;
    }
}

// --- texts

CLabelTool::CLabelTool() : CTool(ID_TOOL_TEXT) { m_hCursor = LoadToolCursor(kTextCursor); }

CLabelTool::~CLabelTool()
{
    if (m_hCursor) DestroyIcon(m_hCursor);
}

void CLabelTool::OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (HandleViewNavigationKey(view, nChar)) return;
    CTool::OnKeyDown(view, nChar, nRepCnt, nFlags);
}

void CLabelTool::OnLButtonDown(CPlotixView*, UINT, const CPoint& point)
{
    if (!InsidePage(point)) return;
    CPlotixDoc& doc = Doc();
    DPoint2 world(point.x, point.y);
    // Converts in place, hence the separate copy: CreateMTextObject needs both the logical and the
    // world position.
    doc.LogicalToWorld(&world, 1);
    doc.m_DispList.DeselectAll();
    doc.UpdateAllViews(nullptr, 0, nullptr);
    plotix::MtxArrayLegacy text;
    if (text.Edit(u"Symbol", 3, true)) CreateMTextObject(DPoint2(point.x, point.y), world, text);
    // A cancelled edit ends the tool too, unless it is sticky.
    if (!m_bSticky) EndTool();  // deletes this tool
}

bool CLabelTool::OnCommand(CPlotixView*, UINT id) { return DrawingCommandFilter(id, ID_TOOL_TEXT); }
