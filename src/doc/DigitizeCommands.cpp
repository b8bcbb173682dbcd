// The document's digitizing commands: each starts its tool and leaves it on
// the tool stack (symbol, polygon marker, polyline, wrapped polyline,
// polygon, circle, rectangle, the two splines and the two data-attribute
// tools), with their enabling rules, and the tablet and new-object settings
// they use.
#include "PlotixDoc.h"

#include "DigitizeTools.h"
#include "DocDialogs.h"
#include "DocSettings.h"
#include "PropertyInspector.h"
#include "Tablet.h"

#include "objects/DrawPolyline.h"

#include <mfcwnd/CWnd.h>
#include <mfcwnd/CmdUI.h>
#include <plotix_err/ErrorReporter.h>

namespace {

IDigitizeTools* g_digitizeTools = nullptr;

void ShowDigitizeDefaults(UINT commandId)
{
    if (CPropertyInspector* inspector = GetPropertyInspector()) inspector->ShowDigitizeDefaults(commandId);
}

// The tools whose creation takes settings of the command itself.
bool IsBuiltInCommand(UINT id)
{
    return id == ID_TOOL_CIRCLE || id == ID_TOOL_RECTANGLE || id == ID_WRAPPED_POLYLINE;
}

bool IsToolAvailable(UINT commandId)
{
    IDigitizeTools* tools = GetDigitizeTools();
    if (!tools) return false;
    return IsBuiltInCommand(commandId) || tools->HasDigitizeTool(commandId);
}

}  // namespace

void SetDigitizeTools(IDigitizeTools* tools) { g_digitizeTools = tools; }
IDigitizeTools* GetDigitizeTools() { return g_digitizeTools; }

void CPlotixDoc::EnsureTabletActive()
{
    Tablet* tablet = GetDocSettings().GetTablet();
    if (!tablet || !tablet->IsAvailable() || tablet->IsActive()) return;
    // the view's Activate Tablet command opens it for the view's window
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_ACTIVATE_TABLET, 0);
}

CDigitObjSett& CPlotixDoc::GetDigitObjSett()
{
    m_DigitObjSett.ResizeData(GetFieldCount());
    return m_DigitObjSett;
}

void CPlotixDoc::StartDigitizeTool(const std::function<CTool*()>& makeTool, bool activateTablet, UINT defaultsKind)
{
    m_DispList.DeselectAll();
    UpdateAllViews(nullptr, 0, nullptr);
    if (activateTablet) EnsureTabletActive();
    CTool* tool = makeTool();
    if (!tool) return;
    // a tool of the same id already on the stack stays and this one goes
    PushTool(tool);
    if (defaultsKind != 0) ShowDigitizeDefaults(defaultsKind);
}

namespace {

CTool* CreateTool(UINT commandId)
{
    IDigitizeTools* tools = GetDigitizeTools();
    return tools && tools->HasDigitizeTool(commandId) ? tools->CreateDigitizeTool(commandId) : nullptr;
}

// The maker of the digitizing tool of the command.
std::function<CTool*()> ToolOf(UINT commandId)
{
    return [commandId] { return CreateTool(commandId); };
}

}  // namespace

void CPlotixDoc::OnSymbolTool() { StartDigitizeTool(ToolOf(ID_TOOL_SYMBOL), true, ID_TOOL_SYMBOL); }
void CPlotixDoc::OnPolygonMarker() { StartDigitizeTool(ToolOf(ID_POLYGON_MARKER), true, ID_TOOL_SYMBOL); }
void CPlotixDoc::OnPolylineTool() { StartDigitizeTool(ToolOf(ID_TOOL_POLYLINE), true, ID_TOOL_POLYLINE); }
void CPlotixDoc::OnPolygonTool() { StartDigitizeTool(ToolOf(ID_TOOL_POLYGON), true, ID_TOOL_POLYGON); }
void CPlotixDoc::OnSplinePolyline() { StartDigitizeTool(ToolOf(ID_SPLINE_POLYLINE), true, ID_TOOL_POLYLINE); }
void CPlotixDoc::OnSplinePolygon() { StartDigitizeTool(ToolOf(ID_SPLINE_POLYGON), true, ID_TOOL_POLYGON); }
void CPlotixDoc::OnAssignAttributes()
{
    StartDigitizeTool(ToolOf(ID_ASSIGN_ATTRIBUTES), false, ID_ASSIGN_ATTRIBUTES);
}
void CPlotixDoc::OnAssignElevations() { StartDigitizeTool(ToolOf(ID_ASSIGN_ELEVATIONS), false, 0); }

void CPlotixDoc::OnCircleTool()
{
    IDigitizeTools* tools = GetDigitizeTools();
    if (!tools) return;
    IDocSettings& s = GetDocSettings();
    const int offset = s.GetSettingInt(u"Settings", u"Circle Offset", 1000);
    const int threePoint = s.GetSettingInt(u"Settings", u"Circle ThreePt", 1);
    m_DispList.DeselectAll();
    UpdateAllViews(nullptr, 0, nullptr);
    EnsureTabletActive();
    PushTool(tools->CreateCircleTool(threePoint != 0, static_cast<float>(offset / 1000.0)));
    ShowDigitizeDefaults(ID_TOOL_POLYGON);
}

void CPlotixDoc::OnRectangleTool()
{
    IDigitizeTools* tools = GetDigitizeTools();
    if (!tools) return;
    StartDigitizeTool([tools] { return tools->CreateRectangleTool(); }, true, ID_TOOL_POLYGON);
}

void CPlotixDoc::OnWrappedPolyline()
{
    IDigitizeTools* tools = GetDigitizeTools();
    if (!tools) return;
    m_DispList.DeselectAll();
    UpdateAllViews(nullptr, 0, nullptr);
    EnsureTabletActive();
    // A polyline tool already on the stack keeps its place and the push
    // deletes the new tool: then there is no new tool to set up.
    bool stacked = false;
    for (POSITION pos = m_ToolStack.GetHeadPosition(); pos && !stacked;)
        stacked = m_ToolStack.GetNext(pos)->GetToolId() == ID_TOOL_POLYLINE;
    CTool* tool = tools->CreateWrappedPolylineTool(ID_TOOL_POLYLINE);
    if (!PushTool(tool) || stacked) return;
    if (!tools->RunWrapDialog(*tool, m_Xmin, m_Xmax, 1.0)) {
        CTool* popped = PopTool();
        Passert(popped == tool);
        delete popped;
        return;
    }
    ShowDigitizeDefaults(ID_TOOL_POLYLINE);
}

// Enabled when the tool can be made; checked while it is the current tool.
void CPlotixDoc::OnUpdateDigitizeTool(CCmdUI* cmdUI)
{
    cmdUI->Enable(IsToolAvailable(cmdUI->m_nID));
    const CTool* tool = GetTool();
    cmdUI->SetCheck(tool && tool->GetToolId() == cmdUI->m_nID ? 1 : 0);
}

void CPlotixDoc::OnUpdateAssignAttributes(CCmdUI* cmdUI)
{
    cmdUI->Enable(IsToolAvailable(ID_ASSIGN_ATTRIBUTES) && m_DispList.GetCount() > 0);
}

void CPlotixDoc::OnUpdateAssignElevations(CCmdUI* cmdUI)
{
    int polylines = 0;
    m_DispList.ForEach([&polylines](CDrawObject* obj) {
        if (dynamic_cast<CDrawPolyline*>(obj)) ++polylines;
    });
    cmdUI->Enable(IsToolAvailable(ID_ASSIGN_ELEVATIONS) && polylines >= 3);
}
