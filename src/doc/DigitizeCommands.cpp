// The document's commands that start the circle, rectangle and
// wrapped-polyline tools, the Project Settings command, and the tablet and
// new-object settings they use.
#include "PlotixDoc.h"

#include "DigitizeTools.h"
#include "DocSettings.h"
#include "PropertyInspector.h"
#include "Tablet.h"

#include <mfcwnd/CWnd.h>
#include <plotix_err/ErrorReporter.h>

namespace {

IDigitizeTools* g_digitizeTools = nullptr;

void ShowDigitizeDefaults(UINT commandId)
{
    if (CPropertyInspector* inspector = GetPropertyInspector()) inspector->ShowDigitizeDefaults(commandId);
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

void CPlotixDoc::OnCircleTool()
{
    IDigitizeTools* tools = GetDigitizeTools();
    if (!tools) return;
    m_DispList.DeselectAll();
    UpdateAllViews(nullptr, 0, nullptr);
    EnsureTabletActive();
    IDocSettings& s = GetDocSettings();
    const int offset = s.GetSettingInt(u"Settings", u"Circle Offset", 1000);
    const int threePoint = s.GetSettingInt(u"Settings", u"Circle ThreePt", 1);
    PushTool(tools->CreateCircleTool(threePoint != 0, static_cast<float>(offset / 1000.0)));
    ShowDigitizeDefaults(ID_TOOL_POLYGON);
}

void CPlotixDoc::OnRectangleTool()
{
    IDigitizeTools* tools = GetDigitizeTools();
    if (!tools) return;
    m_DispList.DeselectAll();
    UpdateAllViews(nullptr, 0, nullptr);
    EnsureTabletActive();
    PushTool(tools->CreateRectangleTool());
    ShowDigitizeDefaults(ID_TOOL_POLYGON);
}

void CPlotixDoc::OnWrappedPolyline()
{
    IDigitizeTools* tools = GetDigitizeTools();
    if (!tools) return;
    m_DispList.DeselectAll();
    UpdateAllViews(nullptr, 0, nullptr);
    EnsureTabletActive();
    CTool* tool = tools->CreateWrappedPolylineTool(ID_TOOL_POLYLINE);
    // a polyline tool already on the stack keeps its place and the new
    // tool is gone
    if (!PushTool(tool) || GetTool() != tool) return;
    if (!tools->RunWrapDialog(*tool, m_Xmin, m_Xmax, 1.0)) {
        CTool* popped = PopTool();
        Passert(popped == tool);
        delete popped;
        return;
    }
    ShowDigitizeDefaults(ID_TOOL_POLYLINE);
}

void CPlotixDoc::OnProjectSettings()
{
    IDigitizeTools* tools = GetDigitizeTools();
    if (tools && tools->RunProjectSettings(*this)) SaveSettings();
}
