#include "DigitizeSupport.h"

#include "ToolResources.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/Tablet.h"
#include "objects/DrawPolygon.h"
#include "view/PlotixView.h"

#include <plotix_err/ErrorReporter.h>

#include <QApplication>

#include <chrono>

namespace digitize {

UINT GetCursorId() { return static_cast<UINT>(GetDocSettings().GetSettingInt(u"Settings", u"DigIcon", 1034)) & 0xFFFF; }
bool GetVertexBeep() { return GetDocSettings().GetSettingInt(u"Settings", u"VertBeep", 0) != 0; }
bool GetObjectBeep() { return GetDocSettings().GetSettingInt(u"Settings", u"ObjBeep", 1) != 0; }

HCURSOR LoadDigitizeCursor() { return LoadToolCursor(GetCursorId()); }

void VertexBeep()
{
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last;
    static bool beeped = false;
    const Clock::time_point now = Clock::now();
    if (beeped && now - last < std::chrono::milliseconds(1000)) return;
    beeped = true;
    last = now;
    QApplication::beep();
}

CPlotixDoc& Doc()
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    Passert(doc != nullptr);
    return *doc;
}

CPlotixView* CurrentView()
{
    IDocViewHooks* hooks = GetDocViewHooks();
    return hooks ? hooks->GetCurrentView() : nullptr;
}

void ShowAutoIdStatus(CPlotixView* view)
{
    CDigitObjSett& sett = Doc().GetDigitObjSett();
    if (!sett.m_bAutoIncrement || !view || sett.GetDataCount() == 0) return;
    view->SetIdleStatusText(u"Digitizing- " + sett.GetPrimaryValue());
}

bool HandleViewNavigationKey(CPlotixView* view, UINT key)
{
    if (!view) return false;
    switch (key) {
    case kKeypad2: view->OnVScroll(SB_LINEDOWN, 0); break;
    case kKeypad8: view->OnVScroll(SB_LINEUP, 0); break;
    case kKeypad4: view->OnHScroll(SB_LINELEFT, 0); break;
    case kKeypad6: view->OnHScroll(SB_LINERIGHT, 0); break;
    case kKeypadPlus:
    case kKeypadMinus: {
        CRect client;
        view->GetClientRect(&client);
        CPoint centre = client.CenterPoint();
        view->ClientToLogical(&centre, 1);
        view->CenterAndZoom(centre, view->GetZoom() * (key == kKeypadPlus ? 1.5 : 0.75));
        break;
    }
    default: return false;
    }
    CRect client;
    view->GetClientRect(&client);
    CRect logical = view->ClientRectToLogical(client);
    view->InvalidateLogicalRect(logical, FALSE, static_cast<int>(logical.Width() / 10));
    view->UpdateWindow();
    return true;
}

bool TabletActiveNow()
{
    Tablet* tablet = GetDocSettings().GetTablet();
    return tablet && tablet->IsActive();
}

void TabletOff()
{
    if (Tablet* tablet = GetDocSettings().GetTablet()) tablet->Deactivate();
}

void TabletOnFor(CPlotixView* view)
{
    Tablet* tablet = GetDocSettings().GetTablet();
    if (tablet && view) tablet->Activate(view->GetSafeHwnd());
}

void ApplyNewObjectData(CPlotixView*, CDrawObject& obj)
{
    // the defaults of the digitizing settings
    Doc().GetDigitObjSett().ApplyDataToObject(obj);
}

bool ToolStaysAfterObject(CPlotixView* view)
{
    CDigitObjSett& sett = Doc().GetDigitObjSett();
    if (sett.m_bAutoIncrement) {
        if (!sett.NextAutoID(false)) return false;
        ShowAutoIdStatus(view);
        return true;
    }
    return sett.m_bCreateSeveral;
}

void EndTool(CTool* tool)
{
    CPlotixDoc& doc = Doc();
    if (doc.GetTool() != tool) return;
    delete doc.PopTool();
}

bool FilterDigitizingCommand(CTool* tool, UINT id)
{
    if (id == kStickyCommand) {
        tool->m_bSticky = true;
        return true;
    }
    if (id == ID_ACTIVATE_TABLET) return true;
    const bool own = id == tool->GetToolId();
    EndTool(tool);
    return !own;
}

StreamModeOff::StreamModeOff() : m_saved(Doc().m_WintabButton.GetStreamMode()) { Doc().m_WintabButton.SetStreamMode(0); }

StreamModeOff::~StreamModeOff()
{
    if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) doc->m_WintabButton.SetStreamMode(m_saved);
}

DPoint2 LogicalToMap(const CPoint& p)
{
    DPoint2 map(p.x, p.y);
    Doc().LogicalToMap(&map, 1);
    return map;
}

void CreateDigitizedPolygon(CPlotixView* view, CArray<CPoint>& logical, CArray<DPoint2>& map)
{
    CPlotixDoc& doc = Doc();
    auto* polygon = new CDrawPolygon(&logical, &map, doc.GetDefaultLineAttr(), doc.GetDefaultFillAttr(),
                                     static_cast<BYTE>(doc.GetCurrentLayerId()));
    doc.m_DispList.AddObjectToLayer(polygon);
    doc.AddUndo(kUndoCreation, &doc.m_DispList, view, polygon);
    ApplyNewObjectData(view, *polygon);
    polygon->RecalcMeasures();
    if (view) {
        CRect bounds = polygon->GetBounds();
        bounds.NormalizeRect();
        view->InvalidateLogicalRect(bounds, FALSE, bounds.Width() / 10);
        view->SetModifiedAndUpdate(&bounds);
        view->UpdateWindow();
    } else {
        doc.SetModifiedFlag(TRUE);
    }
    logical.RemoveAll();
    map.RemoveAll();
    if (GetObjectBeep()) QApplication::beep();
}

}  // namespace digitize
