/*
 * Connects the tool classes with the document, view and object code that creates or calls them
 * through interfaces. Three adapter objects answer such requests: one makes tools and runs
 * dialogs, one hands out label lists, and one forwards spline and reshape calls to free functions.
 * Small command functions push a tool on the view's document, and the update functions set a
 * button's check mark from the tool on top. InstallToolsArea registers all of this at start-up and
 * has to run before those commands can reach the tools.
 */
#include "ToolsInstall.h"

#include "CalcSpline.h"
#include "CircleTool.h"
#include "DataAttrTools.h"
#include "DigitizeSupport.h"
#include "MarkerTool.h"
#include "PanTool.h"
#include "PolyPtTool.h"
#include "ProjectSettings.h"
#include "RectTool.h"
#include "Reshape.h"
#include "SelectTool.h"
#include "SplineTool.h"
#include "WintabInfoDlg.h"
#include "WrapPolyPtTool.h"
#include "ExtractBitTool.h"
#include "doc/DigitizeTools.h"
#include "doc/DocDialogs.h"
#include "doc/PlotixDoc.h"
#include "doc/ui/LabelLayout.h"
#include "objects/Services.h"
#include "view/PlotixView.h"
#include "view/ViewCommands.h"

#include <mfcwnd/CmdUI.h>

namespace {

// Holds no state, so one shared instance can serve every document. The Create functions return a
// fresh heap object and keep no pointer to it, so its lifetime is up to the caller.
class ToolsArea final : public IDigitizeTools {
public:
    CTool* CreateCircleTool(bool threePoint, float step) override
    {
        return new CCircleTool(threePoint ? CCircleTool::THREE_POINTS : CCircleTool::CENTER_RADIUS, step);
    }
    CTool* CreateRectangleTool() override { return new CRectTool(); }
    CTool* CreateWrappedPolylineTool(UINT toolId) override { return new CWrapPolyPtTool(toolId); }
    // The dialog is a member of the tool, not a local: after OK its values stay in m_Dlg, where
    // Unwrap reads them when the line is finished. Nothing has to be copied back. A tool of
    // another type gives false without a dialog, just as Cancel does.
    bool RunWrapDialog(CTool& tool, double minValue, double maxValue, double scale) override
    {
        auto* wrap = dynamic_cast<CWrapPolyPtTool*>(&tool);
        if (!wrap) return false;
        wrap->m_Dlg.m_minValue = minValue;
        wrap->m_Dlg.m_maxValue = maxValue;
        wrap->m_Dlg.m_wrapScale = scale;
        CPlotixView* view = HookedView();
        return digitize::WithTabletOff(view, [&] { return wrap->m_Dlg.DoModal() == IDOK; });
    }
    bool RunProjectSettings(CPlotixDoc& doc, ProjectSettingsValues& values) override
    {
        CPlotixSettings sheet(nullptr, 0);
        LoadProjectSettings(sheet, values, doc);
        // Storing only after OK means that Cancel skips the write back to the caller's values.
        if (sheet.DoModal() != IDOK) return false;
        StoreProjectSettings(sheet, values);
        return true;
    }
    void ShowWintabInfo() override
    {
        CWintabInfoDlg dlg(AfxGetMainWnd());
        dlg.DoModal();
    }
    // The cases must name the same ids as HasDigitizeTool below. An id listed only there would be
    // announced as available and still give null here.
    CTool* CreateDigitizeTool(UINT commandId) override
    {
        switch (commandId) {
        case ID_TOOL_POLYGON:
        // Polygon and polyline share one class; the command id passed on is what tells them apart.
        case ID_TOOL_POLYLINE: return new CToolPolyPt(commandId);
        case ID_TOOL_SYMBOL: return new CMarkerTool(CMarkerTool::SYMBOLS);
        case ID_POLYGON_MARKER: return new CMarkerTool(CMarkerTool::POLYGON_MARKERS);
        case ID_ASSIGN_ATTRIBUTES: return new CDataAttrTool();
        case ID_ASSIGN_ELEVATIONS: return new CElevDataAttrTool();
        case ID_SPLINE_CURVE_TOOL: return new CSplineCurveTool();
        case ID_SPLINE_AREA_TOOL: return new CSplineAreaTool();
        default: return nullptr;
        }
    }
    // Answers without constructing a tool. Circles, rectangles and wrapped polylines are not
    // listed because they have creation functions of their own above.
    bool HasDigitizeTool(UINT commandId) override
    {
        return commandId == ID_TOOL_POLYGON || commandId == ID_TOOL_POLYLINE || commandId == ID_TOOL_SYMBOL ||
               commandId == ID_POLYGON_MARKER || commandId == ID_ASSIGN_ATTRIBUTES ||
               commandId == ID_ASSIGN_ELEVATIONS || commandId == ID_SPLINE_CURVE_TOOL || commandId == ID_SPLINE_AREA_TOOL;
    }
};

// The label prototypes of the current document's digitizing settings.
class DigitizeLabelPrototypes final : public ILabelPrototypes {
public:
    // Returns a pointer into the settings object itself, not a copy, so changes to the list take
    // effect there directly and the caller must not delete it. Null means no current document or
    // an unknown kind.
    CDisplayList* GetPrototypes(int kind) override
    {
        CPlotixDoc* doc = CPlotixDoc::GetCurrent();
        if (!doc) return nullptr;
        CDigitObjSett& sett = doc->GetDigitObjSett();
        switch (kind) {
        case CLabelLayout::KIND_SYMBOL: return &sett.m_SymbolLabels;
        case CLabelLayout::KIND_POLYLINE: return &sett.m_PolylineLabels;
        case CLabelLayout::KIND_POLYGON: return &sett.m_PolygonLabels;
        default: return nullptr;
        }
    }
};

// What the objects ask of the tools: spline curves and the interactive
// reshape, in the document's current view.
class ObjectTools final : public IObjectTools {
public:
    bool CalcSpline(const DPoint2* pts, int count, bool closed, DPoint2* out, int outCount,
                    double tension) const override
    {
        // The leading :: is needed: without it the name would find this member function, which
        // would then call itself without end.
        return ::CalcSpline(pts, count, closed, out, outCount, tension);
    }
    // The view argument is unnamed because it is not used: the reshape runs in the hooked view,
    // whichever view the object passes.
    bool ReshapePolyline(IObjectView*, const DMat2& matrix, const DPoint2* pts, int count, std::vector<DPoint2>& out,
                         bool splineMode) override
    {
        return ::ReshapePolyline(HookedView(), matrix, pts, count, out, splineMode);
    }
    bool ReshapePolygon(IObjectView*, const DMat2& matrix, const DPoint2* pts, int count, std::vector<DPoint2>& out,
                        bool splineMode) override
    {
        return ::ReshapePolygon(HookedView(), matrix, pts, count, out, splineMode);
    }
    bool ReshapePolygonParts(IObjectView*, const DMat2& matrix, const DPoint2* pts, const std::vector<int>& partSizes,
                             int count, std::vector<DPoint2>& out, std::vector<int>& outSizes) override
    {
        return ::ReshapePolygonParts(HookedView(), matrix, pts, partSizes, count, out, outSizes);
    }
};

void OnTextTool(CPlotixView& view) { view.GetDocument()->PushTool(new CLabelTool()); }
void OnPanTool(CPlotixView& view) { view.GetDocument()->PushTool(new CPanTool()); }
// One class serves both block select and the ordinary selection made below; the flag is the only
// difference.
void OnBlockSelect(CPlotixView& view) { view.GetDocument()->PushTool(new CSelectTool(true)); }
CTool* MakeSelectTool() { return new CSelectTool(false); }

// The button of a tool is checked while that tool is on top.
void OnUpdateToolButton(CPlotixView& view, CCmdUI& ui)
{
    // Works because these tools use their button's command id as their tool id. With no tool at
    // all the button is unchecked.
    const CTool* tool = view.GetDocument()->GetTool();
    ui.SetCheck(tool && tool->GetToolId() == ui.m_nID ? 1 : 0);
}

// The tool id is a separate constant from the command's ID_BLOCK_SELECT, so the test names it
// instead of using ui.m_nID as above.
void OnUpdateBlockSelect(CPlotixView& view, CCmdUI& ui)
{
    const CTool* tool = view.GetDocument()->GetTool();
    ui.SetCheck(tool && tool->GetToolId() == ID_TOOL_BLOCK_SELECT ? 1 : 0);
}

// The tools' command table.
std::vector<CommandRow> ToolsCommands()
{
    // The status texts follow the MFC convention: the part before the line break is the prompt,
    // the part after it the tooltip.
    return {
        {.id = ID_TOOL_TEXT, .run = &OnTextTool, .update = &OnUpdateToolButton, .status = u"Place a text\nText",
         .menus = {{MENU_PROJECT, u"&Draw", 100, u"&Text"}}, .picture = ":/commands/text.svg"},
        {.id = ID_TOOL_PAN, .run = &OnPanTool, .update = &OnUpdateToolButton,
         .status = u"Move the drawing in the window\nPan", .menus = {{MENU_PROJECT, u"&View", 420, u"Pa&n"}},
         .picture = ":/commands/pan.svg"},
        {.id = ID_BLOCK_SELECT, .run = &OnBlockSelect, .update = &OnUpdateBlockSelect,
         .status = u"Select a group of objects\nBlock Select",
         .menus = {{MENU_PROJECT, u"&Edit", 340, u"Bloc&k Select\t Ctrl+B"}}, .keys = {{FCONTROL, 'B'}},
         .picture = ":/commands/block-select.svg"},
        tools::CropImageCommandRow(),
    };
}

}  // namespace

// The registrations take addresses, so the two adapters here are statics; as plain locals they
// would leave dangling pointers on return. The text, pan and block select handlers are registered
// twice, through SetViewCommand and in the command table, so a change of handler belongs in both
// places.
void InstallToolsArea()
{
    SetDigitizeTools(&GetToolsArea());
    static DigitizeLabelPrototypes prototypes;
    SetLabelPrototypes(&prototypes);
    SetViewCommand(ID_TOOL_TEXT, &OnTextTool, &OnUpdateToolButton);
    SetViewCommand(ID_TOOL_PAN, &OnPanTool, &OnUpdateToolButton);
    SetSelectToolFactory(&MakeSelectTool);
    static ObjectTools objectTools;
    objsvc::SetTools(&objectTools);
    SetViewCommand(ID_BLOCK_SELECT, &OnBlockSelect, &OnUpdateBlockSelect);
    RegisterCommandTable(CommandTable{"tools", ToolsCommands(), {}});
}

IDigitizeTools& GetToolsArea()
{
    // Constructed on the first call, so this function may be used before InstallToolsArea has run.
    static ToolsArea area;
    return area;
}
